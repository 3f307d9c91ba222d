#include "platform/thread.h"

#include <pthread.h>
#include <string>
#include <system_error>

namespace kelvor::platform {
namespace {

    struct Start {
        void (*run)(void*);
        void* argument;
    };

    void* thread_main(void* start)
    {
        const std::unique_ptr<Start> taken { static_cast<Start*>(start) };
        taken->run(taken->argument);
        return nullptr;
    }

    tl::unexpected<std::string> fail_with(const std::string& what, int code)
    {
        return fail(what + ": " + std::system_category().message(code));
    }

}

Result<void> start_detached_thread(void (*run)(void*), void* argument, std::size_t stack_bytes)
{
    pthread_attr_t attributes;
    if (const int code = pthread_attr_init(&attributes); code != 0)
        return fail_with("pthread_attr_init", code);
    const std::unique_ptr<pthread_attr_t, int (*)(pthread_attr_t*)> destroy { &attributes, pthread_attr_destroy };
    if (const int code = pthread_attr_setstacksize(&attributes, stack_bytes); code != 0)
        return fail_with("pthread_attr_setstacksize", code);
    if (const int code = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED); code != 0)
        return fail_with("pthread_attr_setdetachstate", code);
    auto start = std::make_unique<Start>(Start { run, argument });
    pthread_t thread;
    if (const int code = pthread_create(&thread, &attributes, thread_main, start.get()); code != 0)
        return fail_with("pthread_create", code);
    (void)start.release();
    return {};
}

}
