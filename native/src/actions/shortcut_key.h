#pragma once

#include <cstdint>

namespace kelvor {

// One key of a shortcut, as a Windows virtual-key code.
struct ShortcutKey {
    std::uint16_t vk { 0 };
    std::uint8_t extended { 0 }; // 1 when the key is sent as an extended key, else 0.

    friend bool operator==(const ShortcutKey&, const ShortcutKey&) = default;
};

}
