/*
 * Tests the shortcut reader. parse_shortcut turns "+"-separated key names into ShortcutKey values
 * or into one message. next_shortcut_key reads the same text one part at a time through a
 * ShortcutParts, which keeps the unread rest and a finished flag. The table fixes the rules: parts
 * are trimmed of ASCII and other spaces, names match in any letter case, and order and repeats are
 * kept. An empty or unknown part is reported with its trimmed text, and more than five keys is
 * refused only when no part is an unknown key.
 */
#include "actions/shortcut.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvor {
namespace {

constexpr ShortcutKey ctrl { 0x11, 0 };
constexpr ShortcutKey shift { 0x10, 0 };
constexpr ShortcutKey alt { 0x12, 0 };
constexpr ShortcutKey win { 0x5B, 1 };
constexpr ShortcutKey esc { 0x1B, 0 };
constexpr ShortcutKey a { 'A', 0 };
constexpr ShortcutKey equals { 0xBB, 0 };

TEST(ParseShortcut, Table)
{
    struct Case {
        std::string_view text;
        std::vector<ShortcutKey> keys; // Empty when the text is refused.
        std::string message;
    };
    const Case cases[] = {
        { "Ctrl+Shift+Esc", { ctrl, shift, esc }, "" },
        { "  ctrl + shift +esc  ", { ctrl, shift, esc }, "" },
        { "\tCTRL\xc2\xa0+\xc2\xa0SHIFT+ESC\n", { ctrl, shift, esc }, "" },
        { "a", { a }, "" },
        { "Shift+=", { shift, equals }, "" },
        { "Esc+Ctrl", { esc, ctrl }, "" }, // The order of the text is kept.
        { "a+a", { a, a }, "" }, // Repeats are kept.
        { "Ctrl+Shift+Alt+Win+A", { ctrl, shift, alt, win, a }, "" },
        { "", {}, "No shortcut is set" },
        { "   ", {}, "No shortcut is set" },
        { "\t\r\n\xe3\x80\x80", {}, "No shortcut is set" },
        { "+", {}, "Unknown key: \"\"" },
        { "+Ctrl", {}, "Unknown key: \"\"" },
        { "Ctrl+", {}, "Unknown key: \"\"" },
        { "Ctrl++A", {}, "Unknown key: \"\"" },
        { "Ctrl+  +A", {}, "Unknown key: \"\"" },
        { "Ctrl+ Page Up ", {}, "Unknown key: \"Page Up\"" }, // Trimmed, in the letter case typed.
        { "ctrl+bogus+alsobogus", {}, "Unknown key: \"bogus\"" }, // The first part that is no key.
        { "Ctrl+\"A\"", {}, "Unknown key: \"\"A\"\"" },
        { "Ctrl+Shift+Alt+Win+A+B", {}, "A shortcut can have at most five keys" },
        { "a+a+a+a+a+a+a+a+a+a", {}, "A shortcut can have at most five keys" },
        // A part that is no key is reported before the count.
        { "a+a+a+a+a+a+Nope", {}, "Unknown key: \"Nope\"" },
        { "a+a+a+a+a+a+", {}, "Unknown key: \"\"" },
    };
    // A row with an empty message expects exactly those keys. Any other row expects exactly that
    // message and no keys.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto keys = parse_shortcut(c.text);
        if (c.message.empty()) {
            ASSERT_TRUE(keys.has_value()) << keys.error();
            EXPECT_EQ(*keys, c.keys);
        } else {
            ASSERT_FALSE(keys.has_value());
            EXPECT_EQ(keys.error(), c.message);
        }
    }
}

// There are a hundred thousand "a+" parts before the last one. The reader must reach the end to
// find an unknown last part, while a valid last part still gets the count message.
TEST(ParseShortcut, ReportsAFaultyPartFarBehindManyKeys)
{
    std::string text;
    for (int index = 0; index < 100000; ++index)
        text += "a+";
    EXPECT_EQ(parse_shortcut(text + "a").error(), "A shortcut can have at most five keys");
    EXPECT_EQ(parse_shortcut(text + "x y").error(), "Unknown key: \"x y\"");
}

// The next key, failing the test on a message.
std::optional<ShortcutKey> read_key(ShortcutParts& parts)
{
    auto key = next_shortcut_key(parts);
    if (!key) {
        ADD_FAILURE() << key.error();
        return std::nullopt;
    }
    return *key;
}

TEST(NextShortcutKey, ReadsOnePartPerStepAndStopsAtTheFirstFault)
{
    // The spaces around "Esc" are trimmed. After two reads, rest holds the text after the second
    // "+", untouched by the reads.
    ShortcutParts parts { "Ctrl+ Esc +oops+A" };
    EXPECT_EQ(read_key(parts), ctrl);
    EXPECT_EQ(read_key(parts), esc);
    EXPECT_EQ(parts.rest, "oops+A");
    auto fault = next_shortcut_key(parts);
    ASSERT_FALSE(fault.has_value());
    EXPECT_EQ(fault.error(), "Unknown key: \"oops\"");

    ShortcutParts last { "A" };
    EXPECT_EQ(read_key(last), a);
    // The read that takes the last part sets finished. Later reads succeed with no key, so
    // read_key returns nullopt without adding a failure.
    EXPECT_TRUE(last.finished);
    EXPECT_EQ(read_key(last), std::nullopt);
    EXPECT_EQ(read_key(last), std::nullopt); // The end stays the end.

    ShortcutParts trailing { "A+" };
    EXPECT_EQ(read_key(trailing), a);
    EXPECT_FALSE(trailing.finished); // The empty last part is still to be read.
    EXPECT_EQ(next_shortcut_key(trailing).error(), "Unknown key: \"\"");
}

}
}
