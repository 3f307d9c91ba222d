#pragma once

#include <chrono>
#include <thread>

namespace kelvor::testing_support {

// How long a test looks for something that it can only look at (a file a started program writes, a count
// that a server keeps): long enough for a machine that is busy with other work, since it only limits a
// test that fails.
inline constexpr std::chrono::milliseconds patient_bound = std::chrono::seconds(60);

// Asks `done` every `pause` until it holds or `bound` has passed; gives whether it held at the end.
template <typename Done>
bool poll_until(Done&& done, std::chrono::milliseconds bound = patient_bound,
    std::chrono::milliseconds pause = std::chrono::milliseconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(pause);
    }
    return true;
}

}
