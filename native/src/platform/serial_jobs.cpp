#include "platform/serial_jobs.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace kelvor::platform {

// Shared with the worker thread, which may still be leaving after the last job when the owner goes.
struct SerialJobs::Queue {
    std::mutex lock;
    std::condition_variable idle;
    std::deque<std::function<void()>> jobs;
    bool draining { false }; // A thread is running the jobs, or about to.
};

SerialJobs::SerialJobs(ThreadStarter start_thread, std::size_t stack_bytes)
    : m_start_thread(std::move(start_thread))
    , m_stack_bytes(stack_bytes)
    , m_queue(std::make_shared<Queue>())
{
}

SerialJobs::~SerialJobs()
{
    wait_until_idle();
}

void SerialJobs::add(std::function<void()> job)
{
    {
        std::lock_guard guard { m_queue->lock };
        m_queue->jobs.push_back(std::move(job));
        if (m_queue->draining)
            return;
        m_queue->draining = true;
    }
    auto started = start_detached_thread([queue = m_queue] { drain(*queue); }, m_stack_bytes, m_start_thread);
    // Without a thread the work is still done, in order, as it was before the jobs left the event loop.
    if (!started)
        drain(*m_queue);
}

void SerialJobs::wait_until_idle()
{
    std::unique_lock guard { m_queue->lock };
    m_queue->idle.wait(guard, [this] { return !m_queue->draining; });
}

void SerialJobs::drain(Queue& queue)
{
    while (true) {
        std::function<void()> job;
        {
            std::lock_guard guard { queue.lock };
            if (queue.jobs.empty()) {
                queue.draining = false;
                queue.idle.notify_all();
                return;
            }
            job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
        }
        // A job that throws is a fault of ours that would leave the queue stuck: it ends the program through
        // the fatal-error routine instead.
        try {
            job();
        } catch (...) {
            std::terminate();
        }
    }
}

}
