#include "util/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace kelvor {
namespace {

std::span<const std::byte> bytes_of(std::string_view text)
{
    return std::as_bytes(std::span(text));
}

TEST(Utf8, ValidityTable)
{
    struct Case {
        std::string_view text;
        bool valid;
    };
    const Case cases[] = {
        { "", true },
        { "plain ascii", true },
        { "caf\xC3\xA9", true },
        { "\xE2\x82\xAC", true }, // U+20AC
        { "\xF0\x9F\x98\x80", true }, // U+1F600
        { "\xF4\x8F\xBF\xBF", true }, // U+10FFFF
        { "\xED\x9F\xBF", true }, // U+D7FF, just below the surrogates
        { "\x80", false }, // a continuation byte alone
        { "\xC3", false }, // cut after the lead byte
        { "\xE2\x82", false }, // cut inside a three-byte sequence
        { "\xC0\xAF", false }, // overlong "/"
        { "\xE0\x80\xAF", false }, // overlong "/"
        { "\xF0\x80\x80\xAF", false }, // overlong "/"
        { "\xED\xA0\x80", false }, // U+D800, a surrogate
        { "\xF4\x90\x80\x80", false }, // above U+10FFFF
        { "\xF5\x80\x80\x80", false },
        { "\xFF", false },
        { "ok\xC3\xA9\xE9", false },
        // Plain bytes are passed over without decoding: what follows them is still read.
        { "plain then \xC3", false },
        { "\xC3\xA9 then plain", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(is_valid_utf8(c.text), c.valid);
    }
}

TEST(Utf8, LossyReplacesEachInvalidStretchOnce)
{
    const std::string_view replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string_view bytes;
        std::string expected;
    };
    const Case cases[] = {
        { "", "" },
        { "b7", "b7" },
        { "caf\xC3\xA9", "caf\xC3\xA9" },
        { "a\xFF"
          "b",
            "a" + std::string(replacement) + "b" },
        // A sequence cut short is one stretch; the byte that cut it starts the next.
        { "\xE2\x82"
          "A",
            std::string(replacement) + "A" },
        { "\xE2\x82\xE2\x82\xAC", std::string(replacement) + "\xE2\x82\xAC" },
        // An overlong or surrogate lead is refused at its second byte, so each byte is its own stretch.
        { "\xC0\xAF", std::string(replacement) + std::string(replacement) },
        { "\xED\xA0\x80", std::string(replacement) + std::string(replacement) + std::string(replacement) },
        { "\xF0\x9F\x98", std::string(replacement) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(utf8_lossy(bytes_of(c.bytes)), c.expected);
    }
}

TEST(Utf8, TrimRemovesUnicodeWhiteSpaceAtBothEnds)
{
    struct Case {
        std::string_view text, trimmed;
    };
    const Case cases[] = {
        { " 7 ", "7" },
        { "\t\v\f\r\n7", "7" },
        { "\xC2\xA0"
          "abc\xE3\x80\x80",
            "abc" }, // no-break space and ideographic space
        { "\xE2\x80\x80x\xE2\x80\x8A", "x" }, // U+2000 and U+200A
        { "\xC2\x85x\xE2\x80\xA8", "x" }, // next line and line separator
        { "a b", "a b" },
        { "\xE2\x80\x8B"
          "a",
            "\xE2\x80\x8B"
            "a" }, // a zero-width space is not white space
        { "   ", "" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(trim_white_space(c.text), c.trimmed);
    }
}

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

TEST(IsWhiteSpace, HoldsForExactlyTheWhiteSpaceProperty)
{
    const char32_t white_space[] = { 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2001, 0x2002,
        0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000 };
    std::size_t found = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        bool expected = std::ranges::find(white_space, c) != std::end(white_space);
        if (is_white_space(c) != expected)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
        found += expected;
    }
    EXPECT_EQ(found, std::size(white_space));
}

TEST(TrimWhiteSpace, Table)
{
    struct Case {
        std::string_view text;
        std::string_view trimmed;
    };
    const Case cases[] = {
        { "", "" }, { "a", "a" }, { "  a  ", "a" }, { " \t\r\n\v\fCtrl \t", "Ctrl" },
        { "Page Up", "Page Up" }, // Inner white space stays.
        { "   ", "" },
        { "\xc2\xa0\xe3\x80\x80x\xe2\x80\xaf", "x" }, // No-break space, ideographic space, narrow no-break space.
        { "\xe2\x80\x8bx", "\xe2\x80\x8bx" }, // A zero-width space is not white space.
        { "\xc2\x85", "" }, // Next line, U+0085.
        { "\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a", "" }, // U+1680, U+2000, U+200A.
        { " \xc3\xa9 ", "\xc3\xa9" }, { " \xff ", "\xff" }, // A malformed byte is kept, not trimmed.
        { "\xc2", "\xc2" }, // A cut-off sequence too.
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(trim_white_space(c.text), c.trimmed);
    }
}

}
}
