#include "platform/thread.h"

#include "platform/system_error.h"

#include <pthread.h>

namespace kelvor::platform {

namespace {

void* run_body(void* body)
{
    (*static_cast<std::function<void()>*>(body))();
    return nullptr;
}

// Owns a thread attribute object, so that every path destroys it.
class ThreadAttributes {
public:
    ThreadAttributes() { m_error = pthread_attr_init(&m_attributes); }
    ~ThreadAttributes()
    {
        if (m_error == 0)
            pthread_attr_destroy(&m_attributes);
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    int error() const { return m_error; }
    pthread_attr_t* get() { return &m_attributes; }

private:
    pthread_attr_t m_attributes;
    int m_error { 0 };
};

}

Result<void> run_on_thread_with_stack(std::size_t stack_size, std::function<void()> body)
{
    // pthread functions report their error as the return value, not through errno.
    ThreadAttributes attributes;
    if (attributes.error() != 0)
        return fail(system_error_text(attributes.error()));
    if (int error = pthread_attr_setstacksize(attributes.get(), stack_size); error != 0)
        return fail(system_error_text(error));
    pthread_t thread;
    if (int error = pthread_create(&thread, attributes.get(), run_body, &body); error != 0)
        return fail(system_error_text(error));
    // The body lives on this stack, so the thread is always joined before returning.
    if (int error = pthread_join(thread, nullptr); error != 0)
        return fail(system_error_text(error));
    return {};
}

}
