#pragma once

#include <optional>
#include <string>

namespace kelvor::platform {

// The value of the process's environment variable `name`, or nothing when it is not set.
std::optional<std::wstring> environment_variable(const wchar_t* name);

}
