/*
 * Table test for split_target, which splits a target at its first question mark into path and
 * query, dropping that mark and decoding nothing; with no mark the query is empty.
 */
#include "server/request_target.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(SplitTarget, Table)
{
    struct Case {
        std::string_view target, path, query;
    };
    const Case cases[] = {
        { "/deck?have=4", "/deck", "have=4" },
        { "/deck", "/deck", "" },
        { "/a?b?c", "/a", "b?c" },
        { "?x", "", "x" },
        { "/?", "/", "" },
        { "", "", "" },
        { "/a%3Fb", "/a%3Fb", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(split_target(c.target), std::pair(c.path, c.query));
    }
}

}
}
