#include "util/ascii.h"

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
    // The bounds of each class and their neighbours, and bytes above 0x7F whose low seven bits are a letter
    // or digit, which a check on the low bits or a signed char would let through.
    struct Case {
        unsigned char byte;
        bool expected;
    };
    const Case cases[] {
        { 0x00, false }, // NUL
        { ' ', false },
        { '/', false },
        { '0', true },
        { '9', true },
        { ':', false },
        { '@', false },
        { 'A', true },
        { 'Z', true },
        { '[', false },
        { '`', false },
        { 'a', true },
        { 'z', true },
        { '{', false },
        { 0x7F, false }, // DEL
        { 0x80, false },
        { 0xB0, false }, // '0' with the high bit
        { 0xC1, false }, // 'A' with the high bit
        { 0xE1, false }, // 'a' with the high bit
        { 0xFF, false },
    };
    for (const auto& row : cases)
        EXPECT_EQ(is_ascii_letter_or_digit(static_cast<char>(row.byte)), row.expected) << int { row.byte };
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

}
}
