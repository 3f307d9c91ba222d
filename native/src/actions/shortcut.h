#pragma once

#include "actions/shortcut_key.h"
#include "util/result.h"

#include <optional>
#include <string_view>
#include <vector>

namespace kelvor {

// The most keys that one shortcut may press together.
inline constexpr std::size_t max_shortcut_keys = 5;

// The reading position in a shortcut text that is split at every "+": the parts not read yet.
struct ShortcutParts {
    std::string_view rest; // The text from the next part on.
    bool finished { false }; // Set once the last part, which may be empty, has been read.
};

// Reads the next part: its key, nothing once every part has been read, or the message for a part that
// names no key (which ends the reading).
[[nodiscard]] Result<std::optional<ShortcutKey>> next_shortcut_key(ShortcutParts& parts);

// The keys of a shortcut text such as "Ctrl+Shift+Esc", one to five of them in the order of the text
// (repeats kept), or the message that says what is wrong with the text.
[[nodiscard]] Result<std::vector<ShortcutKey>> parse_shortcut(std::string_view text);

}
