#pragma once

#include "platform/thread.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace kelvor::platform {

// Runs jobs one at a time, in the order they were added, on a thread of its own: work that must keep its
// order, such as the writes of the deck file, leaves the event loop without two of its jobs overlapping.
// The thread starts when a job arrives and ends when none is left. When no thread can be started, the
// jobs run on the thread that adds them, still in order.
class SerialJobs {
public:
    // Enough for jobs that write files; a job that recurses deeply (reading JSON) asks for more.
    static constexpr std::size_t default_stack_bytes = 512 * 1024;

    explicit SerialJobs(ThreadStarter start_thread = start_os_thread, std::size_t stack_bytes = default_stack_bytes);
    // Waits until every job added has run, so that a save already accepted is not cut off by the end of
    // the run.
    ~SerialJobs();
    SerialJobs(const SerialJobs&) = delete;
    SerialJobs& operator=(const SerialJobs&) = delete;

    // Runs `job` after every job added before it. A job must not throw: nobody would learn of it.
    void add(std::function<void()> job);
    // Waits until every job added so far has run.
    void wait_until_idle();

private:
    struct Queue;
    static void drain(Queue& queue);

    ThreadStarter m_start_thread;
    std::size_t m_stack_bytes;
    std::shared_ptr<Queue> m_queue;
};

}
