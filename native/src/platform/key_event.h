#pragma once

#include <cstdint>

namespace kelvor {

// Bits of KeyEvent::flags, with the values Windows gives them.
inline constexpr std::uint32_t key_flag_extended = 1;
inline constexpr std::uint32_t key_flag_key_up = 2;
inline constexpr std::uint32_t key_flag_unicode = 4;

// One keyboard event, as Windows receives it: a key pressed or released, or one UTF-16 unit typed.
struct KeyEvent {
    std::uint16_t vk { 0 }; // The virtual-key code; 0 for a typed character.
    std::uint16_t scan { 0 }; // The UTF-16 unit of a typed character; 0 for a key.
    std::uint32_t flags { 0 }; // A sum of the key_flag_* bits; 0 is a key press.

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}
