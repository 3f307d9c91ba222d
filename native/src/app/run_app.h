#pragma once

#include "shell/shell.h"

#include <string>
#include <vector>

namespace kelvor {

// The program from start to end: installs the crash log, assembles the application from the shell that
// `make_shell` makes for `arguments`, builds the packaged configuration on a start-up thread with an
// 8 MiB stack and runs the shell's event loop. Answers the exit code: the one the program asked for
// ("Quit" asks for 0), 0 for a second start, 101 when the configuration could not be built. A shell
// that cannot be built or run, or a failed setup, is a fatal error and does not return.
int run_app(const ShellFactory& make_shell, std::vector<std::string> arguments);

}
