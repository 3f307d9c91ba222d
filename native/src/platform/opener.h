#pragma once

#include "util/result.h"

#include <string>

namespace kelvor::platform {

// Opens a web address with the user's default handler for its scheme. The error is the system's text.
[[nodiscard]] Result<void> open_url(const std::string& address);

// Opens what a path names: an application entry (".desktop") is launched as that application, a program
// (an executable file that starts as a binary or a script) is started with no arguments, and anything
// else, folders included, goes to the user's default handler for its type. Nothing passes through a
// command interpreter, so no character of the path has a meaning beyond naming the file. On Windows the
// shell's default verb decides, as a double click does. The error is the system's text. Any thread.
[[nodiscard]] Result<void> open_path(const std::string& path);

}
