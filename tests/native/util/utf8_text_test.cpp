#include "util/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelvor {
namespace {

TEST(Text, ValidatesUtf8)
{
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        { "", true }, { "plain ASCII", true }, { std::string("nul\0inside", 10), true }, { "\xc3\xa9", true }, // U+00E9
        { "\xe2\x80\xa8", true }, // U+2028
        { "\xef\xbb\xbf", true }, // U+FEFF, the byte-order mark, is a character like any other
        { "\xf0\x9f\x98\x80", true }, // U+1F600
        { "\xf4\x8f\xbf\xbf", true }, // U+10FFFF, the last code point
        { "\x80", false }, // continuation byte without a lead
        { "\xc3", false }, // lead byte cut off at the end
        { "\xe2\x80", false }, { "\xc3\x28", false }, // lead byte followed by a non-continuation byte
        { "\xc0\xaf", false }, // overlong "/"
        { "\xe0\x80\xaf", false }, // overlong "/" in three bytes
        { "\xf0\x80\x80\xaf", false }, // overlong "/" in four bytes
        { "\xed\xa0\x80", false }, // U+D800, a surrogate half
        { "\xed\xbf\xbf", false }, // U+DFFF
        { "\xf4\x90\x80\x80", false }, // U+110000, beyond Unicode
        { "\xf5\x80\x80\x80", false }, { "\xff", false },
        { "\xff\xfe"
          "a\0",
            false }, // UTF-16 with its byte-order mark
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(is_valid_utf8(c.text), c.valid);
    }
}

TEST(Text, DecodesUtf8)
{
    struct Case {
        std::string text;
        std::optional<std::u32string> characters;
    };
    const Case cases[] = {
        { "", U"" },
        { std::string("a\0b", 3), std::u32string(U"a\0b", 3) },
        { "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
            U"\u007f\u0080\u07ff\u0800\uffff\U00010000\U0010ffff" }, // the first and last of each length
        { "caf\xc3\xa9 \xe2\x82\xac", U"caf\u00e9 \u20ac" },
        { "ok\xc3", std::nullopt },
        { "\xc0\xaf", std::nullopt },
        { "\xed\xa0\x80", std::nullopt },
        { "ok\x80ok", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(decode_utf8(c.text), c.characters);
    }
}

TEST(Text, TrimsUnicodeWhiteSpaceAtBothEnds)
{
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        { "", "" },
        { "key", "key" },
        { " \t\n\v\f\rkey \t\n\v\f\r", "key" },
        { "  inner  space  ", "inner  space" },
        { "\xc2\x85key\xc2\x85", "key" }, // U+0085 next line
        { "\xc2\xa0key\xe2\x80\xa8", "key" }, // U+00A0 no-break space, U+2028 line separator
        { "\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8akey\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\x9f\xe3\x80\x80", "key" },
        { "\xe2\x80\x8bkey\xe2\x80\x8b", "\xe2\x80\x8bkey\xe2\x80\x8b" }, // U+200B zero-width space is no white space
        { "\xef\xbb\xbfkey", "\xef\xbb\xbfkey" }, // nor is the byte-order mark
        { "\xe1\xa0\x8ekey", "\xe1\xa0\x8ekey" }, // nor U+180E, which lost the property
        { " \t ", "" },
        { "\xc2\xa0", "" },
        { "key \x85", "key \x85" }, // a stray continuation byte is no white space
        { "\xa0key", "\xa0key" }, // nor a bare Latin-1 no-break space
        { "key\xc2", "key\xc2" }, // nor a lead byte cut off at the end
        { " \xc3\xa9 ", "\xc3\xa9" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(trim_white_space(c.text), c.trimmed);
    }
}

}
}
