#include "util/utf8.h"

#include <gtest/gtest.h>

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

}
}
