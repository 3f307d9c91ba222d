#pragma once

#include "platform/keyboard.h"
#include "util/result.h"

#include <string>

namespace kelvor {

// Runs one action on this computer, chosen by its kind ("pc-web", "pc-open", "pc-keys", "pc-text",
// "pc-media", compared byte for byte) and given its value exactly as stored; keys go to `keyboard`. Runs
// on the calling thread and returns once the action has been handed to the system. The error is the
// message shown to the user.
[[nodiscard]] Result<void> run_action(platform::Keyboard& keyboard, const std::string& kind, const std::string& value);

}
