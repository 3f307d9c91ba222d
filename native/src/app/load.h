#pragma once

#include "util/result.h"

#include <optional>
#include <string>

namespace kelvor {

// The `load` command: the whole text of "deck.json", or nothing when there is no such file. Fails with
// the data folder's error text, or "Cannot read {path}: {reason}" for a file that cannot be read or is
// not UTF-8.
[[nodiscard]] Result<std::optional<std::string>> load_deck();

}
