#include "platform/linux/x_key_strokes.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <algorithm>

namespace kelvor::platform {
namespace {

struct VirtualKey {
    std::uint16_t vk;
    std::uint32_t keysym;
};

// Keys outside the contiguous runs below. The extended flag does not appear: on X the keysym already
// tells the arrow keys from the keypad's, which is all that flag is for on Windows. The Windows key is
// the left Super key, and the media keys are the XF86 audio keysyms that desktops bind to those controls.
constexpr VirtualKey virtual_keys[] = {
    { 0x08, XK_BackSpace },
    { 0x09, XK_Tab },
    { 0x0D, XK_Return },
    { 0x10, XK_Shift_L },
    { 0x11, XK_Control_L },
    { 0x12, XK_Alt_L },
    { 0x1B, XK_Escape },
    { 0x20, XK_space },
    { 0x21, XK_Prior },
    { 0x22, XK_Next },
    { 0x23, XK_End },
    { 0x24, XK_Home },
    { 0x25, XK_Left },
    { 0x26, XK_Up },
    { 0x27, XK_Right },
    { 0x28, XK_Down },
    { 0x2C, XK_Print },
    { 0x2D, XK_Insert },
    { 0x2E, XK_Delete },
    { 0x5B, XK_Super_L },
    { 0xAD, XF86XK_AudioMute },
    { 0xAE, XF86XK_AudioLowerVolume },
    { 0xAF, XF86XK_AudioRaiseVolume },
    { 0xB0, XF86XK_AudioNext },
    { 0xB1, XF86XK_AudioPrev },
    { 0xB3, XF86XK_AudioPlay },
    { 0xBA, XK_semicolon },
    { 0xBB, XK_equal },
    { 0xBC, XK_comma },
    { 0xBD, XK_minus },
    { 0xBE, XK_period },
    { 0xBF, XK_slash },
    { 0xC0, XK_grave },
    { 0xDB, XK_bracketleft },
    { 0xDC, XK_backslash },
    { 0xDD, XK_bracketright },
    { 0xDE, XK_apostrophe },
};

// Runs of virtual keys whose keysyms run alongside them.
struct VirtualKeyRun {
    std::uint16_t first_vk;
    std::uint16_t last_vk;
    std::uint32_t first_keysym;
};

constexpr VirtualKeyRun virtual_key_runs[] = {
    { 0x30, 0x39, XK_0 }, // Digits.
    { 0x41, 0x5A, XK_a }, // Letters: the lower-case keysym names the key itself, Shift not implied.
    { 0x60, 0x69, XK_KP_0 }, // The keypad's digits.
    { 0x70, 0x87, XK_F1 }, // F1 to F24.
};

bool is_high_surrogate(std::uint16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(std::uint16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool is_unit_event(const KeyEvent& event, std::uint16_t unit, bool is_press)
{
    bool is_up = (event.flags & key_flag_key_up) != 0;
    return (event.flags & key_flag_unicode) && event.scan == unit && is_up != is_press;
}

// The character of a surrogate pair typed from `events[index]` on as high down, high up, low down,
// low up; 0 when the events there are not such a pair.
char32_t surrogate_pair_at(std::span<const KeyEvent> events, std::size_t index)
{
    if (events.size() - index < 4)
        return 0;
    auto high = events[index].scan;
    auto low = events[index + 2].scan;
    if (!is_high_surrogate(high) || !is_low_surrogate(low))
        return 0;
    if (!is_unit_event(events[index], high, true) || !is_unit_event(events[index + 1], high, false)
        || !is_unit_event(events[index + 2], low, true) || !is_unit_event(events[index + 3], low, false))
        return 0;
    return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (low - 0xDC00);
}

}

std::uint32_t keysym_for_virtual_key(std::uint16_t vk)
{
    for (const auto& run : virtual_key_runs) {
        if (vk >= run.first_vk && vk <= run.last_vk)
            return run.first_keysym + (vk - run.first_vk);
    }
    auto key = std::ranges::find(virtual_keys, vk, &VirtualKey::vk);
    return key == std::end(virtual_keys) ? 0 : key->keysym;
}

std::uint32_t keysym_for_character(char32_t character)
{
    // Latin-1's printable characters are their own keysyms; the control characters that have keys are
    // typed with those keys; everything else has the keysym that X sets aside for each Unicode character.
    if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF))
        return character;
    switch (character) {
    case U'\b':
    case U'\t':
    case U'\n':
    case U'\r':
    case 0x1B:
        return 0xFF00 | character;
    case 0x7F:
        return XK_Delete;
    default:
        return 0x01000000 | character;
    }
}

Result<std::vector<KeyStroke>> key_strokes_from_events(std::span<const KeyEvent> events)
{
    std::vector<KeyStroke> strokes;
    strokes.reserve(events.size());
    for (std::size_t index = 0; index < events.size(); ++index) {
        const auto& event = events[index];
        // 1. A surrogate pair becomes the press and release of its one character.
        if (auto character = surrogate_pair_at(events, index)) {
            strokes.push_back({ keysym_for_character(character), true, true });
            strokes.push_back({ keysym_for_character(character), true, false });
            index += 3;
            continue;
        }
        bool is_press = (event.flags & key_flag_key_up) == 0;
        // 2. Any other typed unit is a character of its own; a lone surrogate is not one.
        if (event.flags & key_flag_unicode) {
            bool is_surrogate = is_high_surrogate(event.scan) || is_low_surrogate(event.scan);
            strokes.push_back({ keysym_for_character(is_surrogate ? 0xFFFD : event.scan), true, is_press });
            continue;
        }
        // 3. A key is named by its keysym.
        auto keysym = keysym_for_virtual_key(event.vk);
        if (keysym == 0)
            return fail("no X keysym for virtual key " + std::to_string(event.vk));
        strokes.push_back({ keysym, false, is_press });
    }
    return strokes;
}

}
