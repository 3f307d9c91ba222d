#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kelvor::platform {

// The command line that starts `program` with `arguments`, written so that the C runtime's parser (and
// CommandLineToArgvW) gives back each argument exactly as given. No command interpreter reads it.
std::wstring command_line(std::wstring_view program, std::span<const std::wstring> arguments);

}
