#include "platform/linux/main_context_call.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace kelvor {
namespace {

using namespace std::chrono_literals;
using platform::call_on_main_context;

// Holds GLib's default main context on the test's thread, as the desktop's main loop does while it runs.
class HeldContext {
public:
    HeldContext()
        : m_context(g_main_context_default())
        , m_held(g_main_context_acquire(m_context))
    {
    }
    ~HeldContext() { let_go(); }
    bool is_held() const { return m_held; }
    // Turns the context until every future is ready, as a loop would, within a generous limit.
    template <typename T> void turn_until_ready(std::vector<std::future<T>>& futures)
    {
        const auto limit = std::chrono::steady_clock::now() + 30s;
        for (auto& future : futures) {
            while (future.wait_for(0s) != std::future_status::ready && std::chrono::steady_clock::now() < limit)
                g_main_context_iteration(m_context, FALSE);
        }
    }
    void let_go()
    {
        if (std::exchange(m_held, false))
            g_main_context_release(m_context);
    }

private:
    GMainContext* m_context;
    bool m_held;
};

TEST(CallOnMainContext, WorkOfOtherThreadsRunsOnTheThreadThatHoldsTheContext)
{
    HeldContext held;
    ASSERT_TRUE(held.is_held());
    std::vector<std::future<std::thread::id>> calls;
    for (int index = 0; index < 4; ++index)
        calls.push_back(std::async(std::launch::async, [] {
            std::thread::id ran_on;
            call_on_main_context([&] { ran_on = std::this_thread::get_id(); });
            return ran_on;
        }));
    // The holder has not turned its loop yet, so no work can have run.
    EXPECT_EQ(calls.front().wait_for(100ms), std::future_status::timeout);
    held.turn_until_ready(calls);
    for (auto& call : calls) {
        ASSERT_EQ(call.wait_for(0s), std::future_status::ready);
        EXPECT_EQ(call.get(), std::this_thread::get_id());
    }
}

TEST(CallOnMainContext, WithoutALoopEachCallerRunsItsWorkAndNoTwoOverlap)
{
    std::atomic<int> running { 0 };
    std::atomic<bool> overlapped { false };
    std::vector<std::future<bool>> calls;
    for (int index = 0; index < 8; ++index)
        calls.push_back(std::async(std::launch::async, [&] {
            std::thread::id ran_on;
            call_on_main_context([&] {
                if (++running > 1)
                    overlapped = true;
                ran_on = std::this_thread::get_id();
                std::this_thread::sleep_for(5ms);
                --running;
            });
            return ran_on == std::this_thread::get_id();
        }));
    for (auto& call : calls)
        EXPECT_TRUE(call.get()) << "a work ran on a thread other than its caller's";
    EXPECT_FALSE(overlapped.load());
}

TEST(CallOnMainContext, AHolderThatLetsGoWithoutTurningLeavesTheWorkToItsCaller)
{
    // Another caller that held the context for its own work ends without running anything else.
    HeldContext held;
    ASSERT_TRUE(held.is_held());
    auto call = std::async(std::launch::async, [] {
        std::thread::id ran_on;
        call_on_main_context([&] { ran_on = std::this_thread::get_id(); });
        return ran_on;
    });
    EXPECT_EQ(call.wait_for(50ms), std::future_status::timeout);
    held.let_go();
    ASSERT_EQ(call.wait_for(30s), std::future_status::ready);
    EXPECT_NE(call.get(), std::this_thread::get_id());
}

TEST(CallOnMainContext, AnExceptionOfTheWorkReachesItsCaller)
{
    const auto throwing = [] { call_on_main_context([] { throw std::runtime_error("drawing failed"); }); };
    // On the caller's own thread, with nothing holding the context.
    EXPECT_THROW(throwing(), std::runtime_error);
    // Handed to the holder of the context, and back.
    HeldContext held;
    ASSERT_TRUE(held.is_held());
    std::vector<std::future<void>> calls;
    calls.push_back(std::async(std::launch::async, throwing));
    held.turn_until_ready(calls);
    EXPECT_THROW(calls.front().get(), std::runtime_error);
}

}
}
