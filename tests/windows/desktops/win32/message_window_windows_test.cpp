/*
 * Checks MessageWindow's task posting and its handlers, with pump_until standing in for the
 * program's message loop. Tasks posted from any thread run on the thread that pumps the window,
 * each poster's tasks in its own order. A task posted by a running task waits behind messages
 * already queued, while other messages reach handlers added with add_handler.
 */
#include "desktops/win32/message_window.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kelvor::win32 {
namespace {

// Runs the thread's messages until `done` holds or the time is up.
template <typename Done> bool pump_until(Done done)
{
    // A ten-second bound keeps a lost task from hanging the test.
    const auto deadline = ::GetTickCount64() + 10000;
    MSG message {};
    while (!done() && ::GetTickCount64() < deadline) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
    }
    // Checking once more after the loop reports a completion that came just at the deadline.
    return done();
}

TEST(MessageWindow, TasksPostedFromOtherThreadsRunOnItsThreadInTheOrderOfEachPoster)
{
    auto window = MessageWindow::create();
    ASSERT_TRUE(window) << window.error();
    constexpr int posters = 4;
    constexpr int tasks_each = 500;
    const auto main_thread = ::GetCurrentThreadId();
    std::vector<std::vector<int>> ran(posters); // Touched only on the main thread.
    bool elsewhere = false;
    std::vector<std::thread> threads;
    for (int poster = 0; poster < posters; ++poster) {
        threads.emplace_back([&, poster] {
            for (int task = 0; task < tasks_each; ++task) {
                (*window)->post([&, poster, task] {
                    // Every task should run on the pumping main thread; any task that runs
                    // elsewhere sets this for good.
                    elsewhere = elsewhere || ::GetCurrentThreadId() != main_thread;
                    ran[poster].push_back(task);
                });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Pumps until each poster's list holds all 500 of its tasks.
    ASSERT_TRUE(pump_until([&] {
        for (const auto& tasks : ran) {
            if (tasks.size() != tasks_each)
                return false;
        }
        return true;
    }));
    EXPECT_FALSE(elsewhere);
    // Each list must be 0 to 499 in order; the interleaving across posters is not checked.
    for (const auto& tasks : ran) {
        for (int task = 0; task < tasks_each; ++task)
            ASSERT_EQ(tasks[task], task);
    }
}

TEST(MessageWindow, ATaskPostedByATaskRunsAfterwardsAndOtherMessagesReachTheHandlers)
{
    auto window = MessageWindow::create();
    ASSERT_TRUE(window) << window.error();
    std::vector<std::string> seen;
    (*window)->add_handler([&](UINT message, WPARAM wparam, LPARAM) -> std::optional<LRESULT> {
        // Returning nullopt leaves other messages to the window's default handling.
        if (message != WM_APP + 7)
            return std::nullopt;
        seen.push_back("message " + std::to_string(wparam));
        return 0;
    });
    (*window)->post([&] {
        seen.push_back("first");
        (*window)->post([&] { seen.push_back("posted by first"); });
    });
    (*window)->post([&] { seen.push_back("second"); });
    ::PostMessageW((*window)->handle(), WM_APP + 7, 42, 0);
    ASSERT_TRUE(pump_until([&] { return seen.size() == 4; }));
    // The task posted by first runs after message 42, which was queued before it.
    EXPECT_EQ(seen, (std::vector<std::string> { "first", "second", "message 42", "posted by first" }));
}

}
}
