#include "platform/thread.h"

#include "platform/linux/crash_stack.h"
#include "platform/system_error.h"

#include <pthread.h>
#include <string>

namespace kelvor::platform {
namespace {

struct Start {
    void (*run)(void*);
    void* argument;
};

void* thread_main(void* start)
{
    const CrashStack crash_stack;
    const std::unique_ptr<Start> taken { static_cast<Start*>(start) };
    taken->run(taken->argument);
    return nullptr;
}

// Owns a thread attribute object with the given stack size, so that every path destroys it.
class ThreadAttributes {
public:
    [[nodiscard]] static Result<std::unique_ptr<ThreadAttributes>> create(std::size_t stack_bytes, int detach_state)
    {
        auto attributes = std::unique_ptr<ThreadAttributes>(new ThreadAttributes);
        if (const int code = pthread_attr_init(&attributes->m_attributes); code != 0)
            return fail(system_error_text("pthread_attr_init", {}, code));
        attributes->m_initialised = true;
        if (const int code = pthread_attr_setstacksize(&attributes->m_attributes, stack_bytes); code != 0)
            return fail(system_error_text("pthread_attr_setstacksize", {}, code));
        if (const int code = pthread_attr_setdetachstate(&attributes->m_attributes, detach_state); code != 0)
            return fail(system_error_text("pthread_attr_setdetachstate", {}, code));
        return attributes;
    }
    ~ThreadAttributes()
    {
        if (m_initialised)
            pthread_attr_destroy(&m_attributes);
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
    const pthread_attr_t* get() const { return &m_attributes; }

private:
    ThreadAttributes() = default;
    pthread_attr_t m_attributes;
    bool m_initialised { false };
};

void* run_function(void* body)
{
    const CrashStack crash_stack;
    (*static_cast<std::function<void()>*>(body))();
    return nullptr;
}

}

Result<void> start_os_thread(void (*run)(void*), void* argument, std::size_t stack_bytes)
{
    TRY_ASSIGN(attributes, ThreadAttributes::create(stack_bytes, PTHREAD_CREATE_DETACHED));
    auto start = std::make_unique<Start>(Start { run, argument });
    pthread_t thread;
    if (const int code = pthread_create(&thread, attributes->get(), thread_main, start.get()); code != 0)
        return fail(system_error_text("pthread_create", {}, code));
    (void)start.release();
    return {};
}

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> body)
{
    TRY_ASSIGN(attributes, ThreadAttributes::create(stack_bytes, PTHREAD_CREATE_JOINABLE));
    pthread_t thread;
    if (const int code = pthread_create(&thread, attributes->get(), run_function, &body); code != 0)
        return fail(system_error_text("pthread_create", {}, code));
    // The body lives on this stack, so the thread is always joined before returning.
    if (const int code = pthread_join(thread, nullptr); code != 0)
        return fail(system_error_text("pthread_join", {}, code));
    return {};
}

}
