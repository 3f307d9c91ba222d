/*
 * Tests InstanceGuard::claim across starts under one name. The first claim becomes Primary and
 * keeps its listener. Each later claim becomes Secondary, and its InstanceMessage, with its
 * arguments and folder, reaches that listener, where the test's Inbox collects and waits for it. A
 * claim lasts as long as its guard, and a different name makes a claim of its own.
 */
#include "platform/single_instance.h"

#include "instance_inbox.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace kelvor::platform {
namespace {

using Inbox = testing_support::InstanceInbox;

TEST(WindowsSingleInstance, LaterStartsHandTheirArgumentsAndFolderToTheFirst)
{
    Inbox inbox;
    auto first = InstanceGuard::claim("kelvor-test-hand-over", { { "kelvor.exe" }, "C:\\" }, inbox.listener());
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->role(), InstanceGuard::Role::Primary);

    // Messages that must survive the hand-over unchanged: paths with spaces, an empty argument,
    // text outside the code page, and an empty argument list with an empty folder.
    const InstanceMessage later[] = {
        { { "C:\\Program Files\\Kelvor\\kelvor.exe", "--hidden" }, "C:\\users\\Public" },
        { { "kelvor.exe", "", "two words", testing_support::emoji_name }, "C:\\" + testing_support::emoji_name },
        { {}, "" },
    };
    for (const auto& message : later) {
        // A later start passes an empty listener, since it only hands its message over.
        auto second = InstanceGuard::claim("kelvor-test-hand-over", message, {});
        ASSERT_TRUE(second) << second.error();
        EXPECT_EQ(second->role(), InstanceGuard::Role::Secondary);
    }
    // Compared as a sequence, so the messages must also arrive in the order they were claimed.
    EXPECT_EQ(inbox.wait_for(3), std::vector<InstanceMessage>(std::begin(later), std::end(later)));
}

TEST(WindowsSingleInstance, TheClaimIsFreeAgainOnceThePrimaryHasGone)
{
    Inbox inbox;
    {
        // Scoped so the guard is destroyed before the next claim, which must then find the name
        // free.
        auto first = InstanceGuard::claim("kelvor-test-again", { { "a" }, "C:\\" }, {});
        ASSERT_TRUE(first) << first.error();
        ASSERT_EQ(first->role(), InstanceGuard::Role::Primary);
    }
    auto next = InstanceGuard::claim("kelvor-test-again", { { "b" }, "C:\\" }, inbox.listener());
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->role(), InstanceGuard::Role::Primary);
    // Names are separate claims.
    auto other = InstanceGuard::claim("kelvor-test-other", { { "c" }, "C:\\" }, {});
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ(other->role(), InstanceGuard::Role::Primary);
}

TEST(WindowsSingleInstance, StartsAtTheSameMomentAllArrive)
{
    Inbox inbox;
    auto first = InstanceGuard::claim("kelvor-test-crowd", { { "first" }, "C:\\" }, inbox.listener());
    ASSERT_TRUE(first) << first.error();
    constexpr int starts = 8;
    std::vector<std::future<bool>> handed;
    for (int i = 0; i < starts; ++i) {
        handed.push_back(std::async(std::launch::async, [i] {
            auto later = InstanceGuard::claim("kelvor-test-crowd", { { std::to_string(i) }, "C:\\" }, {});
            return later && later->role() == InstanceGuard::Role::Secondary;
        }));
    }
    for (auto& result : handed)
        EXPECT_TRUE(result.get());
    // Every one of the eight threads must come out Secondary, and the inbox must get all eight
    // messages; their order is not checked.
    EXPECT_EQ(inbox.wait_for(starts).size(), static_cast<std::size_t>(starts));
}

}
}
