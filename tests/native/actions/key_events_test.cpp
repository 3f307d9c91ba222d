/*
 * Tests how shortcut_key_events and text_key_events turn keys and text into KeyEvent sequences. A
 * shortcut presses its keys in order and releases them in reverse. Text is typed as UTF-16 units
 * carrying the unicode flag, except that line breaks and tabs become real key presses. The helpers
 * down, up, typed_down and typed_up build the expected events, and PrintTo makes gtest show a
 * failing event's fields.
 */
#include "actions/key_events.h"

#include <gtest/gtest.h>

namespace kelvor {

// Failures show the events' fields rather than their bytes.
void PrintTo(const KeyEvent& event, std::ostream* out)
{
    *out << "{vk " << event.vk << ", scan " << event.scan << ", flags " << event.flags << "}";
}

namespace {

// A key press carries the virtual-key code with scan 0, and the extended flag only when asked; for
// example, down(0x26, true) has flags key_flag_extended.
KeyEvent down(std::uint16_t vk, bool extended = false)
{
    return { vk, 0, extended ? key_flag_extended : 0 };
}

KeyEvent up(std::uint16_t vk, bool extended = false)
{
    return { vk, 0, key_flag_key_up | (extended ? key_flag_extended : 0) };
}

// Typed characters are the reverse of down and up: vk 0 and the UTF-16 unit in the scan field.
KeyEvent typed_down(std::uint16_t unit)
{
    return { 0, unit, key_flag_unicode };
}

KeyEvent typed_up(std::uint16_t unit)
{
    return { 0, unit, key_flag_unicode | key_flag_key_up };
}

TEST(ShortcutKeyEvents, PressesInOrderAndReleasesInReverse)
{
    struct Case {
        std::string_view label;
        std::vector<ShortcutKey> keys;
        std::vector<KeyEvent> events;
    };
    // The A+A case shows that repeated keys are not merged: each one gets its own press and its
    // own release.
    const Case cases[] = {
        { "Ctrl+Shift+Esc", { { 0x11, 0 }, { 0x10, 0 }, { 0x1B, 0 } },
            { down(0x11), down(0x10), down(0x1B), up(0x1B), up(0x10), up(0x11) } },
        { "extended keys carry the flag both ways", { { 0x11, 0 }, { 0x5B, 1 }, { 0x26, 1 } },
            { down(0x11), down(0x5B, true), down(0x26, true), up(0x26, true), up(0x5B, true), up(0x11) } },
        { "A+A", { { 'A', 0 }, { 'A', 0 } }, { down('A'), down('A'), up('A'), up('A') } },
        { "one media key", { { 0xB3, 1 } }, { down(0xB3, true), up(0xB3, true) } },
        { "no keys", {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(shortcut_key_events(c.keys), c.events);
    }
}

TEST(TextKeyEvents, TypesUtf16UnitsWithTabAndEnterAsKeys)
{
    struct Case {
        std::string_view text;
        std::vector<KeyEvent> events;
    };
    // A \r is dropped and a \n becomes Enter, so \r\n gives one Enter press. A NUL byte is typed
    // as unit 0 rather than ending the text. Characters past U+FFFF split into two surrogates,
    // each pressed and released before the next. For U+1F600, 0x1F600 - 0x10000 = 0xF600; the high
    // unit is 0xD800 + (0xF600 >> 10) = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
    const Case cases[] = {
        { "", {} },
        { "a", { typed_down('a'), typed_up('a') } },
        { "A b", { typed_down('A'), typed_up('A'), typed_down(' '), typed_up(' '), typed_down('b'), typed_up('b') } },
        { "a\r\nb", { typed_down('a'), typed_up('a'), down(0x0D), up(0x0D), typed_down('b'), typed_up('b') } },
        { "\n", { down(0x0D), up(0x0D) } },
        { "\r", {} },
        { "\r\r\r", {} },
        { "\t", { down(0x09), up(0x09) } },
        { "\xc3\xa9\xc3\x9f\xd0\x96", // é ß Ж: one unit each.
            { typed_down(0xE9), typed_up(0xE9), typed_down(0xDF), typed_up(0xDF), typed_down(0x416),
                typed_up(0x416) } },
        { "\xe2\x82\xac", { typed_down(0x20AC), typed_up(0x20AC) } }, // The euro sign.
        { "\xf0\x9f\x98\x80", // U+1F600: high surrogate pressed and released, then the low one.
            { typed_down(0xD83D), typed_up(0xD83D), typed_down(0xDE00), typed_up(0xDE00) } },
        { "\xf4\x8f\xbf\xbf", { typed_down(0xDBFF), typed_up(0xDBFF), typed_down(0xDFFF), typed_up(0xDFFF) } },
        { "\xff", { typed_down(0xFFFD), typed_up(0xFFFD) } }, // A malformed byte types the replacement character.
        { std::string_view("\0", 1), { typed_down(0), typed_up(0) } },
    };
    for (const auto& c : cases) {
        // The text is printed escaped, so control bytes such as \r and NUL show up in the trace.
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(text_key_events(c.text), c.events);
    }
}

}
}
