#pragma once

#include "platform/key_event.h"
#include "util/result.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kelvor::platform {

// One key going down or up on X, named by the keysym that it must produce.
struct KeyStroke {
    std::uint32_t keysym { 0 };
    bool is_character { false }; // Typed text: it must give exactly this keysym, whatever locks are on.
    bool is_press { false };

    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// The X keysym of a Windows virtual-key code, or 0 for a code that has none here.
std::uint32_t keysym_for_virtual_key(std::uint16_t vk);

// The X keysym that types a Unicode character.
std::uint32_t keysym_for_character(char32_t character);

// The strokes of a list of keyboard events. A typed character above U+FFFF, which comes as its two
// surrogates pressed and released one after the other, becomes one stroke pair; a surrogate without
// its partner is typed as U+FFFD. A virtual key with no keysym fails, naming the key.
[[nodiscard]] Result<std::vector<KeyStroke>> key_strokes_from_events(std::span<const KeyEvent> events);

}
