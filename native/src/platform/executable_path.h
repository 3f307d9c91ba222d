#pragma once

#include "util/result.h"

#include <filesystem>

namespace kelvor::platform {

// The file this program runs from, wherever it was started from; the error says why the system did not
// name it. Any thread.
[[nodiscard]] Result<std::filesystem::path> executable_path();

}
