/*
 * Builds key event lists: a shortcut presses its keys in order and releases them in reverse,
 * carrying the extended flag on both; text is decoded from UTF-8 and typed as Unicode units, each
 * a down then an up event, with tab and line feed sent as real keys.
 */
#include "actions/key_events.h"

#include "util/utf8.h"

namespace kelvor {
namespace {

constexpr std::uint16_t vk_tab = 0x09;
constexpr std::uint16_t vk_return = 0x0D;

void append_key_press(std::vector<KeyEvent>& events, std::uint16_t vk)
{
    events.push_back({ vk, 0, 0 });
    events.push_back({ vk, 0, key_flag_key_up });
}

void append_typed_unit(std::vector<KeyEvent>& events, char16_t unit)
{
    // Each case returns, so a tab or line feed never also produces Unicode events.
    switch (unit) {
    case u'\r':
        return;
    case u'\t':
        return append_key_press(events, vk_tab);
    case u'\n':
        return append_key_press(events, vk_return);
    default:
        events.push_back({ 0, unit, key_flag_unicode });
        events.push_back({ 0, unit, key_flag_unicode | key_flag_key_up });
    }
}

}

std::vector<KeyEvent> shortcut_key_events(std::span<const ShortcutKey> keys)
{
    std::vector<KeyEvent> events;
    // Exactly two events per key: one down, one up.
    events.reserve(keys.size() * 2);
    for (const auto& key : keys)
        events.push_back({ key.vk, 0, key.extended ? key_flag_extended : 0 });
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        events.push_back({ key->vk, 0, (key->extended ? key_flag_extended : 0) | key_flag_key_up });
    return events;
}

std::vector<KeyEvent> text_key_events(std::string_view text)
{
    std::vector<KeyEvent> events;
    while (!text.empty()) {
        // A character above U+FFFF is typed as its two surrogates, high first.
        // A byte that starts no character is typed as U+FFFD.
        auto step = decode_utf8_step(text, 0);
        text.remove_prefix(step.length);
        auto code_point = step.code_point.value_or(U'\uFFFD');
        if (code_point < 0x10000) {
            append_typed_unit(events, static_cast<char16_t>(code_point));
            continue;
        }
        // For U+1F50A the offset is 0xF50A, giving high 0xD800 + 0x3D = 0xD83D and low 0xDC00 +
        // 0x10A = 0xDD0A.
        auto offset = code_point - 0x10000;
        append_typed_unit(events, static_cast<char16_t>(0xD800 + (offset >> 10)));
        append_typed_unit(events, static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    }
    return events;
}

}
