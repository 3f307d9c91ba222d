#include "desktops/win32/reload_budget.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvor::win32 {
namespace {

using std::chrono::seconds;

TEST(ReloadBudget, GrantsUpToTheMostWithinTheSpanAndThenRefuses)
{
    const auto start = ReloadBudget::Clock::time_point {};
    ReloadBudget budget(3, seconds(60));
    EXPECT_TRUE(budget.take(start));
    EXPECT_TRUE(budget.take(start + seconds(1)));
    EXPECT_TRUE(budget.take(start + seconds(2)));
    EXPECT_FALSE(budget.take(start + seconds(3)));
    // A refusal counts for nothing: the stretch still starts at the first grant.
    EXPECT_FALSE(budget.take(start + seconds(59)));
}

TEST(ReloadBudget, GrantsAgainOnceTheEarliestHasLeftTheSpan)
{
    struct Case {
        int at_seconds;
        bool granted;
    };
    // Three at 0, 10 and 20; each later one is judged by the three grants before it.
    const std::vector<Case> cases {
        { 0, true },
        { 10, true },
        { 20, true },
        { 59, false },
        { 60, true }, // the one at 0 has left
        { 61, false },
        { 70, true }, // the one at 10
        { 200, true }, // a failure now and then is always brought back
        { 201, true },
        { 202, true },
        { 203, false },
    };
    ReloadBudget budget(3, seconds(60));
    for (const auto& one : cases)
        EXPECT_EQ(budget.take(ReloadBudget::Clock::time_point {} + seconds(one.at_seconds)), one.granted)
            << "at " << one.at_seconds << " s";
}

}
}
