#pragma once

#include <chrono>
#include <climits>

namespace kelvor::platform {

// A time-out as the whole milliseconds that poll and WSAPoll take, rounded up so that a wait never ends
// before its time-out; 0 for a time-out already past.
inline int poll_milliseconds(std::chrono::nanoseconds timeout)
{
    if (timeout <= std::chrono::nanoseconds::zero())
        return 0;
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    return milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

}
