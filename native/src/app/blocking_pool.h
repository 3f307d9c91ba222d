#pragma once

#include "platform/thread.h"
#include "util/result.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace kelvor {

// The blocking pool: where commands run work that would hold the event loop (a sleep, a download, a
// look-up on the disk). Every job gets a thread of its own, so a job that sleeps never delays another
// and two jobs started together run together.
//
// A job that ends by an exception is abandoned: a crash record is written and the job's caller gets a
// one-line description of the failure in place of a result; the program goes on. A job that cannot get
// a thread is recorded and answered the same way, at once, on the calling thread.

// Runs `job` on a pool thread started by `start_thread`; when it fails as above, `failed` gets the
// description instead.
void start_blocking_job(const std::string& name, std::function<void()> job,
    const std::function<void(std::string)>& failed,
    const platform::ThreadStarter& start_thread = platform::start_os_thread);

// Runs `work` on a pool thread and hands its result to `done` on that thread. When the job fails,
// `done` gets the description as an error. `done` runs exactly once either way.
template <typename T>
void run_blocking(const std::string& name, std::function<Result<T>()> work, std::function<void(Result<T>)> done)
{
    // Shared by the job and by the failure path, which may run after the job has begun.
    auto shared_done = std::make_shared<std::function<void(Result<T>)>>(std::move(done));
    auto job = [work = std::move(work), shared_done] { (*shared_done)(work()); };
    auto failed = [shared_done](std::string description) { (*shared_done)(fail(std::move(description))); };
    start_blocking_job(name, std::move(job), failed);
}

}
