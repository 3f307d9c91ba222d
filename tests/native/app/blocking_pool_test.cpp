/*
 * Tests run_blocking and start_blocking_job. Work runs on a thread other than the caller's, and
 * its Result is handed to the done callback. An exception from the work becomes a "<name> failed:
 * ..." error, is appended to kelvor-error.log in the home's temp folder, and leaves the pool
 * usable. A job whose thread cannot be started is answered at once with a "dropped before it ran"
 * message and logged the same way. Jobs started together run at the same time, not in turn.
 */
#include "app/blocking_pool.h"

#include "temporary_environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kelvor {
namespace {

using namespace std::chrono_literals;
using testing_support::read_text;
using testing_support::TemporaryHome;

// What `done` got, and on which thread.
template <typename T> struct Delivery {
    Result<T> result;
    std::thread::id thread;
};

// Runs `work` in the pool and waits (at most 20 s, for a slow machine) for its one delivery.
template <typename T> Delivery<T> run_and_wait(std::string name, std::function<Result<T>()> work)
{
    // The promise is shared, so the callback on the pool thread and this function both hold it.
    auto delivered = std::make_shared<std::promise<Delivery<T>>>();
    run_blocking<T>(std::move(name), std::move(work), [delivered](Result<T> result) {
        delivered->set_value({ std::move(result), std::this_thread::get_id() });
    });
    auto future = delivered->get_future();
    // A timed-out wait is recorded as a failure, but get() still blocks until a delivery arrives.
    EXPECT_EQ(future.wait_for(20s), std::future_status::ready);
    return future.get();
}

TEST(BlockingPool, RunsTheWorkOffTheCallingThreadAndDeliversItsResult)
{
    // The work writes this and the test reads it after the delivery. The promise's set_value and
    // get order the two threads.
    auto worked_on = std::make_shared<std::thread::id>();
    auto value = run_and_wait<int>("answer", [worked_on]() -> Result<int> {
        *worked_on = std::this_thread::get_id();
        return 42;
    });
    ASSERT_TRUE(value.result.has_value());
    EXPECT_EQ(*value.result, 42);
    EXPECT_NE(value.thread, std::this_thread::get_id());
    EXPECT_EQ(value.thread, *worked_on);

    auto message = run_and_wait<int>("refusal", []() -> Result<int> { return fail("No web address is set"); });
    EXPECT_EQ(message.result.error(), "No web address is set");
}

TEST(BlockingPool, AFailedJobIsRecordedAndAnsweredWhileTheProgramGoesOn)
{
    TemporaryHome home;
    std::filesystem::create_directories(home.temp());
    // The name given to run_blocking prefixes the message. A thrown value that is not a
    // std::exception gives the fixed unknown-exception text.
    auto thrown = run_and_wait<int>("thrower_blocking", []() -> Result<int> { throw std::runtime_error("boom"); });
    EXPECT_EQ(thrown.result.error(), "thrower_blocking failed: boom");
    auto odd = run_and_wait<int>("odd_blocking", []() -> Result<int> { throw 7; });
    EXPECT_EQ(odd.result.error(), "odd_blocking failed: an unknown exception");

    // Each entry follows a colon and a newline. The order of the found positions shows that the
    // log keeps the order of the failures.
    const auto log = read_text(home.temp() / "kelvor-error.log");
    const auto first = log.find(":\nthrower_blocking failed: boom\n");
    const auto second = log.find(":\nodd_blocking failed: an unknown exception\n");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_NE(second, std::string::npos) << log;
    EXPECT_LT(first, second) << log;
    // The pool still runs jobs afterwards.
    EXPECT_EQ(run_and_wait<int>("after", []() -> Result<int> { return 1; }).result.value_or(0), 1);
}

TEST(BlockingPool, AJobThatGetsNoThreadIsRecordedAndAnsweredAtOnce)
{
    TemporaryHome home;
    std::filesystem::create_directories(home.temp());
    // This thread starter refuses every start, so the job body never runs and only the dropped-job
    // path is taken.
    auto no_thread = [](void (*)(void*), void*, std::size_t) -> Result<void> {
        return fail("pthread_create: Resource temporarily unavailable (os error 11)");
    };
    bool ran = false;
    std::optional<std::string> answered;
    start_blocking_job(
        "late_blocking", [&] { ran = true; }, [&](std::string description) { answered = std::move(description); },
        no_thread);
    const std::string description
        = "late_blocking was dropped before it ran: pthread_create: Resource temporarily unavailable (os error 11)";
    EXPECT_FALSE(ran);
    // answered is read without waiting, so the message was delivered before start_blocking_job
    // returned.
    EXPECT_EQ(answered, description);
    const auto log = read_text(home.temp() / "kelvor-error.log");
    EXPECT_NE(log.find(":\n" + description + "\n"), std::string::npos) << log;
}

TEST(BlockingPool, JobsStartedTogetherRunTogether)
{
    // The first job can only finish while the second runs beside it: a pool that ran them one after
    // the other would leave the first waiting until its patience ran out.
    struct Meeting {
        std::mutex lock;
        std::condition_variable changed;
        bool second_arrived { false };
    };
    auto meeting = std::make_shared<Meeting>();
    auto first = std::make_shared<std::promise<Result<bool>>>();
    run_blocking<bool>(
        "first",
        [meeting]() -> Result<bool> {
            std::unique_lock guard { meeting->lock };
            // This is false only if 20 s pass without second_arrived. The flag is set under the
            // same lock, so the notify cannot be missed.
            return meeting->changed.wait_for(guard, 20s, [&] { return meeting->second_arrived; });
        },
        [first](Result<bool> met) { first->set_value(std::move(met)); });
    auto second = run_and_wait<bool>("second", [meeting]() -> Result<bool> {
        std::lock_guard guard { meeting->lock };
        meeting->second_arrived = true;
        meeting->changed.notify_all();
        return true;
    });
    EXPECT_TRUE(second.result.value_or(false));
    // The first job's answer is read last. It is true only if the second job ran while the first
    // was still waiting.
    EXPECT_TRUE(first->get_future().get().value_or(false));
}

}
}
