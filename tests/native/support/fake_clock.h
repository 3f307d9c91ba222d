#pragma once

#include "server/server_shared.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace kelvor {

// A monotonic clock that moves only when a test moves it; copies share one time.
class FakeClock {
public:
    MonotonicClock clock() const
    {
        return [now = m_now] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(now->load())); };
    }
    void advance(std::chrono::nanoseconds by) { *m_now += by.count(); }

private:
    // Far from the clock's epoch, so a wrong subtraction shows.
    std::shared_ptr<std::atomic<std::int64_t>> m_now { std::make_shared<std::atomic<std::int64_t>>(
        std::chrono::nanoseconds(std::chrono::hours(1000)).count()) };
};

}
