/*
 * Checks new_session_token over fifty calls: each call must succeed and give 32 lower-case hex
 * digits, and no token may repeat an earlier one, which the set counts.
 */
#include "app/session_token.h"

#include <gtest/gtest.h>

#include <set>

namespace kelvor {
namespace {

TEST(SessionToken, ThirtyTwoLowerCaseHexDigitsNewEachTime)
{
    std::set<std::string> seen;
    for (int index = 0; index < 50; ++index) {
        auto token = new_session_token();
        ASSERT_TRUE(token) << token.error();
        EXPECT_EQ(token->size(), 32u);
        EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
        seen.insert(*token);
    }
    EXPECT_EQ(seen.size(), 50u);
}

}
}
