#include "platform/linux/x_key_strokes.h"

#include "actions/key_events.h"

#include <gtest/gtest.h>

namespace kelvor::platform {

void PrintTo(const KeyStroke& stroke, std::ostream* out)
{
    *out << "{keysym 0x" << std::hex << stroke.keysym << std::dec << (stroke.is_character ? " typed" : " key")
         << (stroke.is_press ? " down}" : " up}");
}

namespace {

KeyStroke typed(std::uint32_t keysym, bool is_press)
{
    return { keysym, true, is_press };
}

KeyEvent unit(std::uint16_t value, bool is_press)
{
    return { 0, value, key_flag_unicode | (is_press ? 0 : key_flag_key_up) };
}

TEST(KeyStrokesFromEvents, TypedUnitsBecomeCharacters)
{
    struct Case {
        std::string_view label;
        std::vector<KeyEvent> events;
        std::vector<KeyStroke> strokes;
    };
    const Case cases[] = {
        { "Latin-1 keeps its own keysyms", text_key_events("a\xc3\xa9"),
            { typed('a', true), typed('a', false), typed(0xE9, true), typed(0xE9, false) } },
        { "others take the Unicode keysyms", text_key_events("\xd0\x96\xe2\x82\xac"),
            { typed(0x1000416, true), typed(0x1000416, false), typed(0x10020AC, true), typed(0x10020AC, false) } },
        { "a surrogate pair is one character", text_key_events("\xf0\x9f\x98\x80!"),
            { typed(0x101F600, true), typed(0x101F600, false), typed('!', true), typed('!', false) } },
        { "two pairs in a row", text_key_events("\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"),
            { typed(0x101F600, true), typed(0x101F600, false), typed(0x110FFFF, true), typed(0x110FFFF, false) } },
        { "a lone high surrogate", { unit(0xD83D, true), unit(0xD83D, false), unit('x', true), unit('x', false) },
            { typed(0x100FFFD, true), typed(0x100FFFD, false), typed('x', true), typed('x', false) } },
        { "a lone low surrogate", { unit(0xDE00, true), unit(0xDE00, false) },
            { typed(0x100FFFD, true), typed(0x100FFFD, false) } },
        { "a pair cut short at the end", { unit(0xD83D, true), unit(0xD83D, false), unit(0xDE00, true) },
            { typed(0x100FFFD, true), typed(0x100FFFD, false), typed(0x100FFFD, true) } },
        { "a pair whose halves overlap is not typed as one",
            { unit(0xD83D, true), unit(0xDE00, true), unit(0xD83D, false), unit(0xDE00, false) },
            { typed(0x100FFFD, true), typed(0x100FFFD, true), typed(0x100FFFD, false), typed(0x100FFFD, false) } },
        { "control characters with keys", { unit('\r', true), unit('\t', true), unit(0x7F, true) },
            { typed(0xFF0D, true), typed(0xFF09, true), typed(0xFFFF, true) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto strokes = key_strokes_from_events(c.events);
        ASSERT_TRUE(strokes.has_value()) << strokes.error();
        EXPECT_EQ(*strokes, c.strokes);
    }
}

TEST(KeyStrokesFromEvents, KeysBecomeTheirKeysymsAndUnknownKeysFail)
{
    const std::vector<KeyEvent> keys = { { 0x11, 0, 0 }, { 0x5B, 0, key_flag_extended },
        { 0xB3, 0, key_flag_extended | key_flag_key_up }, { 0x87, 0, key_flag_key_up } };
    auto strokes = key_strokes_from_events(keys);
    ASSERT_TRUE(strokes.has_value());
    const std::vector<KeyStroke> expected = {
        { 0xFFE3, false, true }, // Control_L
        { 0xFFEB, false, true }, // Super_L
        { 0x1008FF14, false, false }, // XF86AudioPlay
        { 0xFFD5, false, false }, // F24
    };
    EXPECT_EQ(*strokes, expected);

    const std::vector<KeyEvent> unknown = { { 0x41, 0, 0 }, { 0xFF, 0, 0 } };
    EXPECT_FALSE(key_strokes_from_events(unknown).has_value());
}

}
}
