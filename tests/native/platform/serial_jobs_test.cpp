#include "platform/serial_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvor {
namespace {

using namespace std::chrono_literals;

// A starter that has no thread to give, as when the system is out of them.
Result<void> no_thread(void (*)(void*), void*, std::size_t)
{
    return fail("no thread today");
}

TEST(SerialJobs, RunsTheJobsOneAtATimeInTheOrderAddedOffTheAddingThread)
{
    platform::SerialJobs jobs;
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> running { 0 };
    std::atomic<bool> overlapped { false };
    std::atomic<bool> on_adding_thread { false };
    const auto adder = std::this_thread::get_id();
    // The first job waits until all are added, so that the others queue up behind it.
    std::promise<void> all_added;
    auto added = all_added.get_future().share();
    for (int index = 0; index < 50; ++index) {
        jobs.add([&, index, added] {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            if (index == 0)
                added.wait();
            if (std::this_thread::get_id() == adder)
                on_adding_thread = true;
            {
                std::lock_guard guard { lock };
                order.push_back(index);
            }
            running.fetch_sub(1);
        });
    }
    all_added.set_value();
    jobs.wait_until_idle();
    std::vector<int> expected(50);
    for (int index = 0; index < 50; ++index)
        expected[index] = index;
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(on_adding_thread);

    // The queue emptied and its thread ended; the next job starts a new one.
    std::promise<std::thread::id> ran_on;
    jobs.add([&ran_on] { ran_on.set_value(std::this_thread::get_id()); });
    auto later = ran_on.get_future();
    ASSERT_EQ(later.wait_for(60s), std::future_status::ready) << "the job added after an idle spell never ran";
    EXPECT_NE(later.get(), adder);
}

TEST(SerialJobs, WithoutAThreadTheJobsRunOnTheAddingThreadInOrder)
{
    platform::SerialJobs jobs { no_thread };
    std::vector<int> order;
    const auto adder = std::this_thread::get_id();
    bool elsewhere = false;
    for (int index = 0; index < 3; ++index) {
        jobs.add([&, index] {
            order.push_back(index);
            elsewhere = elsewhere || std::this_thread::get_id() != adder;
        });
        // Each has run by the time `add` returns.
        EXPECT_EQ(order.size(), static_cast<std::size_t>(index + 1));
    }
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));
    EXPECT_FALSE(elsewhere);
}

TEST(SerialJobs, GoingAwayWaitsForTheJobsAlreadyAdded)
{
    std::atomic<bool> finished { false };
    std::promise<void> started;
    std::promise<void> release;
    std::thread releaser;
    {
        platform::SerialJobs jobs;
        jobs.add([&, held = release.get_future().share()] {
            started.set_value();
            held.wait();
        });
        jobs.add([&finished] { finished = true; });
        // The first job is under way and holds the second back when the queue starts to go away; it is let
        // go only from another thread, meanwhile.
        started.get_future().wait();
        releaser = std::thread([&release] { release.set_value(); });
    }
    releaser.join();
    EXPECT_TRUE(finished);
}

}
}
