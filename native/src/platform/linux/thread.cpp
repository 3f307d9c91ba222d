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

void* run_body(void* body)
{
    (*static_cast<std::function<void()>*>(body))();
    return nullptr;
}

// pthread functions report their error as their result, not through errno.
tl::unexpected<std::string> fail_with(const std::string& what, int code)
{
    return fail(what + ": " + std::system_category().message(code));
}

using Attributes = std::unique_ptr<pthread_attr_t, int (*)(pthread_attr_t*)>;

Result<void> set_stack_size(pthread_attr_t& attributes, std::size_t stack_bytes)
{
    if (const int code = pthread_attr_setstacksize(&attributes, stack_bytes); code != 0)
        return fail_with("pthread_attr_setstacksize", code);
    return {};
}

}

Result<void> start_detached_thread(void (*run)(void*), void* argument, std::size_t stack_bytes)
{
    pthread_attr_t attributes;
    if (const int code = pthread_attr_init(&attributes); code != 0)
        return fail_with("pthread_attr_init", code);
    const Attributes destroy { &attributes, pthread_attr_destroy };
    TRY(set_stack_size(attributes, stack_bytes));
    if (const int code = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED); code != 0)
        return fail_with("pthread_attr_setdetachstate", code);
    auto start = std::make_unique<Start>(Start { run, argument });
    pthread_t thread;
    if (const int code = pthread_create(&thread, &attributes, thread_main, start.get()); code != 0)
        return fail_with("pthread_create", code);
    (void)start.release();
    return {};
}

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> body)
{
    pthread_attr_t attributes;
    if (const int code = pthread_attr_init(&attributes); code != 0)
        return fail_with("pthread_attr_init", code);
    const Attributes destroy { &attributes, pthread_attr_destroy };
    TRY(set_stack_size(attributes, stack_bytes));
    pthread_t thread;
    if (const int code = pthread_create(&thread, &attributes, run_body, &body); code != 0)
        return fail_with("pthread_create", code);
    // The body lives in this frame, so the thread is joined before it ends; joining a thread this
    // function started, from another thread, cannot fail.
    (void)pthread_join(thread, nullptr);
    return {};
}

}
