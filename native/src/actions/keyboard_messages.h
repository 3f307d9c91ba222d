#pragma once

#include <string>
#include <string_view>

namespace kelvor {

// What the user is told when a keyboard action cannot run. The phone and the editor show them unchanged.
inline constexpr std::string_view no_shortcut_message = "No shortcut is set";
inline constexpr std::string_view too_many_keys_message = "A shortcut can have at most five keys";
inline constexpr std::string_view unknown_control_message = "Unknown control";
inline constexpr std::string_view nothing_to_type_message = "Nothing to type";

// The message for a part of a shortcut text that names no key; `part` is shown as the user typed it.
inline std::string unknown_key_message(std::string_view part)
{
    return "Unknown key: \"" + std::string(part) + "\"";
}

}
