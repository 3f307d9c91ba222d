#include "actions/key_names.h"

#include "util/ascii.h"
#include "util/decimal.h"
#include "util/utf8.h"

#include <algorithm>
#include <string>

namespace kelvor {
namespace {

struct NamedKey {
    std::string_view name; // In upper case, as names are compared after upper-casing.
    std::uint16_t vk;
    std::uint8_t extended;
};

// The keys with names, and the punctuation keys under the character that they give on the US layout.
// The punctuation keys are Windows' OEM keys; "+" is missing on purpose, since it joins the parts.
constexpr NamedKey named_keys[] = {
    { "UP", 0x26, 1 },
    { "DOWN", 0x28, 1 },
    { "LEFT", 0x25, 1 },
    { "RIGHT", 0x27, 1 },
    { "HOME", 0x24, 1 },
    { "END", 0x23, 1 },
    { "PAGEUP", 0x21, 1 },
    { "PAGEDOWN", 0x22, 1 },
    { "INSERT", 0x2D, 1 },
    { "DELETE", 0x2E, 1 },
    { "DEL", 0x2E, 1 },
    { "PRINTSCREEN", 0x2C, 1 },
    { "PRTSCN", 0x2C, 1 },
    { "WIN", 0x5B, 1 },
    { "WINDOWS", 0x5B, 1 },
    { "CTRL", 0x11, 0 },
    { "CONTROL", 0x11, 0 },
    { "SHIFT", 0x10, 0 },
    { "ALT", 0x12, 0 },
    { "TAB", 0x09, 0 },
    { "ESC", 0x1B, 0 },
    { "ESCAPE", 0x1B, 0 },
    { "ENTER", 0x0D, 0 },
    { "SPACE", 0x20, 0 },
    { "BACKSPACE", 0x08, 0 },
    { ";", 0xBA, 0 },
    { "=", 0xBB, 0 },
    { ",", 0xBC, 0 },
    { "-", 0xBD, 0 },
    { ".", 0xBE, 0 },
    { "/", 0xBF, 0 },
    { "`", 0xC0, 0 },
    { "[", 0xDB, 0 },
    { "\\", 0xDC, 0 },
    { "]", 0xDD, 0 },
    { "'", 0xDE, 0 },
};

constexpr std::uint16_t vk_f1 = 0x70;
constexpr std::uint16_t vk_numpad0 = 0x60;

// One or more ASCII digits and nothing else, with a value that fits 16 bits.
std::optional<std::uint16_t> read_number(std::string_view text)
{
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    auto value = parse_decimal_u64(text);
    if (!value || *value > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

// What a numbered name ("F12", "NUM7") gives: a key, no key, or "not numbered", which lets the named
// keys have their turn.
struct Numbered {
    bool is_numbered;
    std::optional<ShortcutKey> key;
};

Numbered read_numbered(
    std::string_view name, std::string_view prefix, unsigned lowest, unsigned highest, std::uint16_t first_vk)
{
    if (name.size() <= prefix.size() || !name.starts_with(prefix))
        return { false, std::nullopt };
    auto number = read_number(name.substr(prefix.size()));
    if (!number)
        return { false, std::nullopt };
    if (*number < lowest || *number > highest)
        return { true, std::nullopt };
    return { true, ShortcutKey { static_cast<std::uint16_t>(first_vk + *number - lowest), 0 } };
}

}

std::optional<ShortcutKey> key_from_name(std::string_view part)
{
    // 1. White space around the name does not count, and an empty name is no key.
    auto trimmed = trim_white_space(part);
    if (trimmed.empty())
        return std::nullopt;
    // 2. Names are read without regard to ASCII letter case.
    auto name = ascii_upper_case(trimmed);
    // 3. A single letter or digit is its own key, its code that of the character.
    if (name.size() == 1 && is_ascii_letter_or_digit(name.front()))
        return ShortcutKey { static_cast<std::uint16_t>(name.front()), 0 };
    // 4. The function keys F1 to F24, then the keypad's digits NUM0 to NUM9.
    if (auto function = read_numbered(name, "F", 1, 24, vk_f1); function.is_numbered)
        return function.key;
    if (auto keypad = read_numbered(name, "NUM", 0, 9, vk_numpad0); keypad.is_numbered)
        return keypad.key;
    // 5. The named and punctuation keys.
    auto named = std::ranges::find(named_keys, name, &NamedKey::name);
    if (named == std::end(named_keys))
        return std::nullopt;
    return ShortcutKey { named->vk, named->extended };
}

}
