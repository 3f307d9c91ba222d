/*
 * Checks that run_on_thread_with_stack runs its body on a separate thread with the requested stack
 * and blocks until the body returns. It also checks that a stack size the system rejects gives a
 * failure, and the body never runs.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

namespace kelvor {
namespace {

TEST(RunOnThreadWithStack, RunsTheBodyOnAnotherThreadAndWaitsForIt)
{
    std::thread::id body_thread;
    bool finished = false;
    auto ran = platform::run_on_thread_with_stack(8 * 1024 * 1024, [&] {
        // Most of the 8 MiB is there to use: a frame of 6 MiB does not overflow.
        std::array<char, 6 * 1024 * 1024> big;
        std::memset(big.data(), 1, big.size());
        finished = big[big.size() - 1] == 1;
        body_thread = std::this_thread::get_id();
    });
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_TRUE(finished);
    EXPECT_NE(body_thread, std::this_thread::get_id());
}

TEST(RunOnThreadWithStack, AStackTheSystemRefusesIsAFailureAndTheBodyDoesNotRun)
{
    bool ran_body = false;
    auto ran = platform::run_on_thread_with_stack(1, [&] { ran_body = true; });
    ASSERT_FALSE(ran);
    // The error names the call that rejected the size and carries the system's own message and
    // number.
    EXPECT_EQ(ran.error(), "pthread_attr_setstacksize: Invalid argument (os error 22)");
    EXPECT_FALSE(ran_body);
}

}
}
