#pragma once

#include "util/result.h"

#include <functional>
#include <optional>
#include <string>

namespace kelvor {

// What a file dialog asks the user to choose: one existing file, or one folder.
enum class PickKind { File, Folder };

// The chosen path as UTF-8 display text (bytes that are not UTF-8 read as U+FFFD), nothing when the
// user cancelled, or the dialog's error text.
using PickCallback = std::function<void(Result<std::optional<std::string>>)>;

}
