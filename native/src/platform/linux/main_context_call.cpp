#include "platform/linux/main_context_call.h"

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace kelvor::platform {
namespace {

// Every work runs under this lock, whichever thread runs it. The context's ownership already keeps works
// apart, but GLib hands it over with locks of its own that ThreadSanitizer cannot see; this one it sees.
std::mutex work_lock;

// GLib hands a source's data to the thread that runs it under locks of its own, which ThreadSanitizer cannot
// see either; this lock, held while a source is attached and when its data is first read, it sees.
std::mutex handover_lock;

// How often a caller that handed its work over looks whether a loop still holds the context.
constexpr auto ownership_check_interval = std::chrono::milliseconds(10);

// One work handed to the context's owner, shared by the caller that waits and the source that runs it.
struct HandedWork {
    explicit HandedWork(const std::function<void()>& work)
        : work(work)
    {
    }
    const std::function<void()>& work;
    std::mutex lock;
    std::condition_variable finished_signal;
    bool taken { false };
    bool finished { false };
    std::exception_ptr failure;
};

// Runs the work unless another thread took it first. The caller owns the context.
void run_once(HandedWork& handed)
{
    {
        std::lock_guard guard(handed.lock);
        if (handed.taken)
            return;
        handed.taken = true;
    }
    std::exception_ptr failure;
    try {
        std::lock_guard guard(work_lock);
        handed.work();
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard guard(handed.lock);
        handed.failure = failure;
        handed.finished = true;
    }
    handed.finished_signal.notify_all();
}

gboolean run_handed_work(gpointer data)
{
    std::shared_ptr<HandedWork> handed;
    {
        std::lock_guard guard(handover_lock);
        handed = *static_cast<std::shared_ptr<HandedWork>*>(data);
    }
    run_once(*handed);
    return G_SOURCE_REMOVE;
}

void release_handed_work(gpointer data)
{
    delete static_cast<std::shared_ptr<HandedWork>*>(data);
}

// Takes the context for as long as this object lives, when no other thread holds it.
class ContextOwnership {
public:
    explicit ContextOwnership(GMainContext* context)
        : m_context(context)
        , m_owned(g_main_context_acquire(context))
    {
    }
    ~ContextOwnership()
    {
        if (m_owned)
            g_main_context_release(m_context);
    }
    ContextOwnership(const ContextOwnership&) = delete;
    ContextOwnership& operator=(const ContextOwnership&) = delete;
    bool is_owned() const { return m_owned; }

private:
    GMainContext* m_context;
    bool m_owned;
};

// Attaches a source that runs the work when the context's owner turns to it.
GSource* attach_handed_work(GMainContext* context, std::shared_ptr<HandedWork> handed)
{
    std::lock_guard guard(handover_lock);
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source, run_handed_work, new std::shared_ptr<HandedWork>(std::move(handed)), release_handed_work);
    g_source_attach(source, context);
    return source;
}

// Waits until the work has run. The context's holder may have been another caller that ran its own work
// rather than a loop; once it lets go, no loop would ever run the source, so the wait then takes the
// context and runs the work itself.
void wait_until_run(GMainContext* context, HandedWork& handed)
{
    std::unique_lock guard(handed.lock);
    while (!handed.finished) {
        if (handed.finished_signal.wait_for(guard, ownership_check_interval, [&] { return handed.finished; }))
            return;
        if (handed.taken)
            continue;
        guard.unlock();
        {
            ContextOwnership ownership { context };
            if (ownership.is_owned())
                run_once(handed);
        }
        guard.lock();
    }
}

}

void call_on_main_context(const std::function<void()>& work)
{
    GMainContext* context = g_main_context_default();
    // 1. The thread that owns the context, or any thread while nothing holds it, runs the work itself.
    {
        ContextOwnership ownership { context };
        if (ownership.is_owned()) {
            std::lock_guard guard(work_lock);
            work();
            return;
        }
    }
    // 2. Otherwise the loop that holds the context runs the work between its events.
    auto handed = std::make_shared<HandedWork>(work);
    GSource* source = attach_handed_work(context, handed);
    // 3. Once it has run, by the loop or by this thread, the source has nothing left to do.
    wait_until_run(context, *handed);
    g_source_destroy(source);
    g_source_unref(source);
    if (handed->failure)
        std::rethrow_exception(handed->failure);
}

}
