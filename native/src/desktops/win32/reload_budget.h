#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace kelvor::win32 {

// How often the web view may be brought back after its page or browser failed: at most `most` times within
// any stretch of `span`. A page that fails now and then is always brought back; one that fails again at once
// each time is given up on, rather than reloaded for ever.
class ReloadBudget {
public:
    using Clock = std::chrono::steady_clock;

    ReloadBudget(std::size_t most, Clock::duration span);

    // Whether one more may be made at `now`; if so, it counts from then.
    bool take(Clock::time_point now);

private:
    std::size_t m_most;
    Clock::duration m_span;
    std::deque<Clock::time_point> m_taken;
};

}
