#include "platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kelvor {
namespace {

bool all_zero(std::span<const std::byte> bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::byte byte) { return byte == std::byte { 0 }; });
}

TEST(FillRandom, FillsEveryByte)
{
    // Far beyond the 256 bytes that getentropy allows; the last kilobyte shows whether the whole
    // request was filled.
    std::vector<std::byte> bytes(1 << 20);
    ASSERT_TRUE(platform::fill_random(bytes).has_value());
    EXPECT_FALSE(all_zero(std::span(bytes).last(1024)));
    EXPECT_FALSE(all_zero(std::span(bytes).first(1024)));

    std::vector<std::byte> first(32), second(32);
    ASSERT_TRUE(platform::fill_random(first).has_value());
    ASSERT_TRUE(platform::fill_random(second).has_value());
    EXPECT_NE(first, second);
    EXPECT_TRUE(platform::fill_random({}).has_value());
}

}
}
