/*
 * Tests decode_utf8_front, which reads one code point from the front of a byte string and reports
 * how many bytes it took. A table covers the edges of each sequence length and malformed input,
 * which yields U+FFFD after one byte, and a sweep checks every scalar value against a simple
 * encoder.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvor {
namespace {

TEST(DecodeUtf8Front, Table)
{
    struct Case {
        std::string_view text;
        char32_t code_point;
        std::size_t length;
    };
    // Valid rows sit at the lowest and highest values of each length; trailing bytes must not
    // change the result.
    const Case cases[] = {
        { "a", U'a', 1 },
        { "ab", U'a', 1 },
        { std::string_view("\0x", 2), 0, 1 },
        { "\x7f", 0x7F, 1 },
        { "\xc2\x80", 0x80, 2 },
        { "\xc3\xa9!", U'é', 2 },
        { "\xdf\xbf", 0x7FF, 2 },
        { "\xe0\xa0\x80", 0x800, 3 },
        { "\xd0\x96", U'Ж', 2 },
        { "\xed\x9f\xbf", 0xD7FF, 3 },
        { "\xee\x80\x80", 0xE000, 3 },
        { "\xef\xbf\xbf", 0xFFFF, 3 },
        { "\xf0\x90\x80\x80", 0x10000, 4 },
        { "\xf0\x9f\x98\x80", U'😀', 4 },
        { "\xf4\x8f\xbf\xbf", 0x10FFFF, 4 },
        // Malformed: each takes one byte and reads as U+FFFD.
        { "\x80", 0xFFFD, 1 }, // A continuation byte alone.
        { "\xbf\x41", 0xFFFD, 1 },
        { "\xc3", 0xFFFD, 1 }, // Cut off at the end.
        { "\xc3\x41", 0xFFFD, 1 }, // Cut off by an ASCII byte, which stays readable.
        { "\xe2\x82", 0xFFFD, 1 },
        { "\xf0\x9f\x98", 0xFFFD, 1 },
        { "\xc0\xaf", 0xFFFD, 1 }, // Overlong "/".
        { "\xc1\xbf", 0xFFFD, 1 },
        { "\xe0\x80\xaf", 0xFFFD, 1 },
        { "\xf0\x80\x80\xaf", 0xFFFD, 1 },
        { "\xed\xa0\x80", 0xFFFD, 1 }, // A surrogate, U+D800.
        { "\xed\xbf\xbf", 0xFFFD, 1 }, // U+DFFF.
        { "\xf4\x90\x80\x80", 0xFFFD, 1 }, // U+110000.
        { "\xf8\x88\x80\x80\x80", 0xFFFD, 1 }, // Five-byte form.
        { "\xfe", 0xFFFD, 1 },
        { "\xff", 0xFFFD, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        // Only the first code point is read, so in "ab" the length is 1 and the "b" is left alone.
        auto step = decode_utf8_front(c.text);
        EXPECT_EQ(step.code_point, c.code_point);
        EXPECT_EQ(step.length, c.length);
    }
}

TEST(DecodeUtf8Front, ReadsEveryCodePointBackFromItsEncoding)
{
    // The encoder picks a length by range; for U+00E9 it gives 0xC0|(0xE9>>6) = 0xC3 and
    // 0x80|(0xE9&0x3F) = 0xA9.
    auto encode = [](char32_t c) {
        std::string bytes;
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (c >> 18));
            bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
        return bytes;
    };
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates have no UTF-8 form, and the table above shows that their encodings read as
        // U+FFFD.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        auto bytes = encode(c);
        auto step = decode_utf8_front(bytes);
        // ASSERT stops at the first failure rather than reporting up to a million more.
        ASSERT_EQ(step.code_point, c);
        ASSERT_EQ(step.length, bytes.size());
    }
}

}
}
