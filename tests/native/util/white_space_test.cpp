#include "util/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kelvor {
namespace {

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
