#include "util/fixed_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kelvor {
namespace {

TEST(FixedText, NumbersAndPiecesUntilTheBufferIsFull)
{
    FixedText<64> text;
    text.append("at ").append_hex(0x1a2b3).append(" ").append_decimal(-12).append(" ").append_hex(0);
    EXPECT_EQ(text.view(), "at 0x1a2b3 -12 0x0");

    FixedText<64> widest;
    widest.append_hex(std::numeric_limits<std::uintptr_t>::max())
        .append(" ")
        .append_decimal(std::numeric_limits<long long>::min());
    EXPECT_EQ(widest.view(), "0xffffffffffffffff -9223372036854775808");

    // What does not fit is cut off, in the middle of a piece or a number, and nothing is written past the end.
    FixedText<8> small;
    small.append("abcde").append_hex(0x123456);
    EXPECT_EQ(small.view(), "abcde0x1");
    small.append("more").append_decimal(7);
    EXPECT_EQ(small.view(), "abcde0x1");
}

}
}
