#include "app/blocking_pool.h"

#include "platform/thread.h"
#include "storage/crash_log.h"

#include <cstddef>
#include <exception>
#include <optional>

namespace kelvor {

namespace {

// A pool thread runs a download or an icon look-up through the desktop's libraries, which need more
// than a connection thread's stack but nowhere near the system's default of 8 MiB.
constexpr std::size_t job_stack_bytes = 2 * 1024 * 1024;

// Where an abandoned job is recorded: the exception carries no location of its own.
constexpr ErrorLocation job_failure_location { __FILE__, __LINE__, 0 };

// Runs the job and gives what stopped it, or nothing when it ended normally.
std::optional<std::string> run_guarded(const std::function<void()>& job)
{
    try {
        job();
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    } catch (...) {
        return std::string("an unknown exception");
    }
}

// Tells the caller about a failed job. Should even that throw, the failure is already on record, and
// a command's reply answers by itself when its last copy goes away.
void report(const std::function<void(std::string)>& failed, std::string description) noexcept
{
    try {
        failed(std::move(description));
    } catch (...) {
    }
}

}

void start_blocking_job(const std::string& name, std::function<void()> job,
    const std::function<void(std::string)>& failed, const platform::ThreadStarter& start_thread)
{
    auto body = [name, job = std::move(job), failed]() noexcept {
        auto stopped = run_guarded(job);
        if (!stopped)
            return;
        const auto description = name + " failed: " + *stopped;
        write_error_log(job_failure_location, description);
        report(failed, description);
    };
    auto started = platform::start_detached_thread(std::move(body), job_stack_bytes, start_thread);
    if (!started) {
        const auto description = name + " was dropped before it ran: " + started.error();
        log_error(description);
        report(failed, description);
    }
}

}
