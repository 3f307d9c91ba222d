/*
 * Checks that equal_in_constant_time is true only for equal length and bytes, empty strings
 * included.
 */
#include "util/constant_time.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kelvor {
namespace {

TEST(ConstantTimeCompare, EqualOnlyWhenEveryByteAndTheLengthAgree)
{
    EXPECT_TRUE(equal_in_constant_time("abc123", "abc123"));
    EXPECT_TRUE(equal_in_constant_time("", ""));
    EXPECT_FALSE(equal_in_constant_time("abc123", "abc124"));
    EXPECT_FALSE(equal_in_constant_time("xbc123", "abc123"));
    // A shared prefix is not enough: a length difference in either order gives false.
    EXPECT_FALSE(equal_in_constant_time("abc12", "abc123"));
    EXPECT_FALSE(equal_in_constant_time("abc123", "abc12"));
    // A difference in the high bit alone is a difference.
    EXPECT_FALSE(equal_in_constant_time("\x80", std::string_view("\x00", 1)));
}

}
}
