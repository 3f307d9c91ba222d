#pragma once

#include "shell/shell.h"

#include <string>
#include <vector>

namespace kelvor {

// The command handler: runs the command that `call` names (compared byte for byte) and answers it
// through its reply, at once for the synchronous commands and later for the others. Answers false,
// touching nothing, for a name that is not one of its commands.
bool handle_command(Shell& shell, CommandCall& call);

// The names of the commands, in the order of the table; the shell admits no other call.
std::vector<std::string> command_names();

}
