#pragma once

#include "actions/shortcut_key.h"
#include "util/result.h"

#include <string_view>

namespace kelvor {

// The media or volume key of a control name ("play", "next", "previous", "mute", "louder", "quieter"),
// compared byte for byte; any other name gives the message "Unknown control".
[[nodiscard]] Result<ShortcutKey> media_key(std::string_view name);

}
