#include "util/ascii.h"
#include "util/constant_time.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvor {
namespace {

TEST(AsciiText, ChangesTheCaseOfAsciiLettersOnly)
{
    // Bytes outside A-Z and a-z, UTF-8 included, stand as they are.
    const std::string mixed = "Content-LENGTH: 7 \xc3\x84\xc3\xa4 [@`{";
    EXPECT_EQ(ascii_lower_case(mixed), "content-length: 7 \xc3\x84\xc3\xa4 [@`{");
    EXPECT_EQ(ascii_upper_case(mixed), "CONTENT-LENGTH: 7 \xc3\x84\xc3\xa4 [@`{");
    EXPECT_EQ(ascii_lower_case(""), "");
}

TEST(AsciiText, TellsLettersAndDigits)
{
    for (int c = 0; c < 256; ++c) {
        const bool expected = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        EXPECT_EQ(is_ascii_letter_or_digit(static_cast<char>(c)), expected) << c;
    }
}

TEST(AsciiText, StartsWithIgnoringCase)
{
    struct Case {
        std::string_view text;
        std::string_view prefix;
        bool expected;
    };
    const Case cases[] {
        { "HTTPS://example.com", "https://", true },
        { "https://example.com", "HTTPS://", true },
        { "HtTp://x", "http://", true },
        { "http:/", "http://", false },
        { "ftp://x", "http://", false },
        { "\xc3\x84x", "\xc3\xa4", false }, // Non-ASCII letters keep their case.
        { "anything", "", true },
    };
    for (const auto& row : cases)
        EXPECT_EQ(starts_with_ignoring_ascii_case(row.text, row.prefix), row.expected) << row.text << " " << row.prefix;
}

TEST(AsciiText, TrimsAsciiSpaceAtBothEnds)
{
    EXPECT_EQ(trim_ascii_space(" \t Name = a b \r\n"), "Name = a b");
    EXPECT_EQ(trim_ascii_space("\r\n \t"), "");
    EXPECT_EQ(trim_ascii_space(""), "");
    // Other white space, such as a no-break space, is text here.
    EXPECT_EQ(trim_ascii_space("\xc2\xa0x "), "\xc2\xa0x");
}

TEST(ConstantTimeCompare, EqualOnlyWhenEveryByteAndTheLengthAgree)
{
    EXPECT_TRUE(equal_in_constant_time("abc123", "abc123"));
    EXPECT_TRUE(equal_in_constant_time("", ""));
    EXPECT_FALSE(equal_in_constant_time("abc123", "abc124"));
    EXPECT_FALSE(equal_in_constant_time("xbc123", "abc123"));
    EXPECT_FALSE(equal_in_constant_time("abc12", "abc123"));
    EXPECT_FALSE(equal_in_constant_time("abc123", "abc12"));
    // A difference in the high bit alone is a difference.
    EXPECT_FALSE(equal_in_constant_time("\x80", std::string_view("\x00", 1)));
}

}
}
