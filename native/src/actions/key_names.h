#pragma once

#include "actions/shortcut_key.h"

#include <optional>
#include <string_view>

namespace kelvor {

// The key that one part of a shortcut text names ("ctrl", "F5", "Num7", "[", "a"), read without regard
// to ASCII letter case and with white space around it ignored; nothing when it names no key.
std::optional<ShortcutKey> key_from_name(std::string_view part);

}
