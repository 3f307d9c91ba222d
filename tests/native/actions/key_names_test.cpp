/*
 * Tests key_from_name, which turns a key name into a ShortcutKey of virtual-key code and extended
 * flag, or into nothing when the name is not known. The tables cover several groups: named keys in
 * any letter case with surrounding white space trimmed, single letters and digits, unshifted
 * punctuation of the US layout, and numbered F and NUM keys. Each group also has near misses that
 * must be refused.
 */
#include "actions/key_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvor {
namespace {

// Wraps the expected key in an optional so it compares directly with key_from_name's result;
// extended defaults to 0, as most keys expect.
std::optional<ShortcutKey> key(std::uint16_t vk, std::uint8_t extended = 0)
{
    return ShortcutKey { vk, extended };
}

TEST(KeyFromName, NamedKeysInAnyLetterCase)
{
    struct Case {
        std::string_view name;
        std::optional<ShortcutKey> key;
    };
    // Arrow, navigation, Insert, Delete, PrintScreen and Win names expect the extended flag 1,
    // while Ctrl, Shift, Alt and the rest expect 0. Trimming removes Unicode white space such as
    // U+00A0 and U+3000 but not the zero-width U+200B. Letter case is folded only for ASCII, so
    // full-width letters are refused.
    const Case cases[] = {
        { "Up", key(0x26, 1) },
        { "down", key(0x28, 1) },
        { "LEFT", key(0x25, 1) },
        { "rIgHt", key(0x27, 1) },
        { "Home", key(0x24, 1) },
        { "End", key(0x23, 1) },
        { "PageUp", key(0x21, 1) },
        { "pagedown", key(0x22, 1) },
        { "Insert", key(0x2D, 1) },
        { "Delete", key(0x2E, 1) },
        { "del", key(0x2E, 1) },
        { "PrintScreen", key(0x2C, 1) },
        { "PrtScn", key(0x2C, 1) },
        { "Win", key(0x5B, 1) },
        { "windows", key(0x5B, 1) },
        { "Ctrl", key(0x11) },
        { "control", key(0x11) },
        { "SHIFT", key(0x10) },
        { "Alt", key(0x12) },
        { "Tab", key(0x09) },
        { "Esc", key(0x1B) },
        { "escape", key(0x1B) },
        { "Enter", key(0x0D) },
        { "space", key(0x20) },
        { "BackSpace", key(0x08) },
        // White space around a name does not count, Unicode white space included.
        { "  ctrl\t", key(0x11) },
        { "\xc2\xa0"
          "Esc\xe3\x80\x80",
            key(0x1B) },
        // Close to a name is not a name.
        { "Page Up", std::nullopt },
        { "Ctl", std::nullopt },
        { "Ctrl.", std::nullopt },
        { "Return", std::nullopt },
        { "Cmd", std::nullopt },
        { "ＣＴＲＬ", std::nullopt }, // Full-width letters are not ASCII letters.
        { "ESC\xe2\x80\x8b", std::nullopt }, // A zero-width space is not white space.
        { "", std::nullopt },
        { "   ", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_from_name(c.name), c.key);
    }
}

TEST(KeyFromName, LettersAndDigitsAreTheirCharacterCodes)
{
    // Both cases of a letter give the upper-case character code; for example, 'q' and 'Q' both
    // give 0x51. A single non-ASCII letter, or two letters, gives nothing.
    for (char c = 'A'; c <= 'Z'; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(key_from_name(std::string(1, c)), key(static_cast<std::uint16_t>(c)));
        EXPECT_EQ(key_from_name(std::string(1, static_cast<char>(c - 'A' + 'a'))), key(static_cast<std::uint16_t>(c)));
    }
    for (char c = '0'; c <= '9'; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(key_from_name(std::string(1, c)), key(static_cast<std::uint16_t>(c)));
    }
    EXPECT_EQ(key_from_name("é"), std::nullopt);
    EXPECT_EQ(key_from_name("AB"), std::nullopt);
}

TEST(KeyFromName, PunctuationKeysOfTheUsLayout)
{
    struct Case {
        std::string_view name;
        std::optional<ShortcutKey> key;
    };
    // Only characters typed without Shift on the US layout count. The trimmed name must be exactly
    // one character, so " [ " is accepted but "--" is not.
    const Case cases[] = {
        { ";", key(0xBA) },
        { "=", key(0xBB) },
        { ",", key(0xBC) },
        { "-", key(0xBD) },
        { ".", key(0xBE) },
        { "/", key(0xBF) },
        { "`", key(0xC0) },
        { "[", key(0xDB) },
        { "\\", key(0xDC) },
        { "]", key(0xDD) },
        { "'", key(0xDE) },
        { " [ ", key(0xDB) },
        // Characters that need Shift on the US layout are not keys of their own.
        { "+", std::nullopt },
        { "!", std::nullopt },
        { ":", std::nullopt },
        { "\"", std::nullopt },
        { "{", std::nullopt },
        { "<", std::nullopt },
        { "_", std::nullopt },
        { "~", std::nullopt },
        { "*", std::nullopt },
        { "--", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_from_name(c.name), c.key);
    }
}

TEST(KeyFromName, NumberedKeys)
{
    struct Case {
        std::string_view name;
        std::optional<ShortcutKey> key;
    };
    // F1 to F24 map to consecutive codes from 0x70; for example, F13 gives 0x70 + 12 = 0x7C. NUM0
    // to NUM9 map from 0x60, so NUM7 gives 0x67. Leading zeros are allowed. The wrap cases check
    // that an overlong number is refused rather than reduced modulo 2^32 or 2^64, which would turn
    // it into F1. A bare F or N falls back to the letter, while NU, or NUM with no digit, gives
    // nothing.
    const Case cases[] = {
        { "F1", key(0x70) },
        { "f1", key(0x70) },
        { "F12", key(0x7B) },
        { "F13", key(0x7C) },
        { "F24", key(0x87) },
        { "F01", key(0x70) }, // Leading zeros are allowed.
        { "f0024", key(0x87) },
        { " F5 ", key(0x74) },
        { "F", key('F') }, // F alone is the letter.
        { "f", key('F') },
        { "F0", std::nullopt },
        { "F25", std::nullopt },
        { "F99", std::nullopt },
        { "F65535", std::nullopt },
        { "F65536", std::nullopt }, // Past 16 bits: no number, and no named key either.
        { "F4294967297", std::nullopt }, // Would wrap to F1 in 32 bits.
        { "F18446744073709551617", std::nullopt }, // Would wrap to F1 in 64 bits.
        { "F1X", std::nullopt },
        { "F-1", std::nullopt },
        { "F+1", std::nullopt },
        { "F 1", std::nullopt },
        { "F1.0", std::nullopt },
        { "F\xd9\xa1", std::nullopt }, // An Arabic-Indic digit one.
        { "NUM0", key(0x60) },
        { "num5", key(0x65) },
        { "Num9", key(0x69) },
        { "nUm007", key(0x67) },
        { "NUM10", std::nullopt },
        { "NUM", std::nullopt },
        { "NUM-1", std::nullopt },
        { "NUMX", std::nullopt },
        { "NUM65536", std::nullopt },
        { "NUMPAD1", std::nullopt },
        { "N", key('N') },
        { "NU", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_from_name(c.name), c.key);
    }
}

}
}
