#pragma once

#include "shell/shell.h"

#include <string>

namespace kelvor {

// The commands whose work would hold the event loop: each starts its work and returns at once, and
// the work answers `reply` when it is done.

// Runs an action three seconds from now, so that keys reach the window the user moved to.
void start_test_action(Shell& shell, CommandReply reply, std::string kind, std::string value);
// Asks the user for one file; answers its path, or null when the user cancels.
void start_pick_file(Shell& shell, CommandReply reply);
// Asks the user for one folder; answers its path, or null when the user cancels.
void start_pick_folder(Shell& shell, CommandReply reply);
// Fetches a web address; answers the body's bytes.
void start_download(CommandReply reply, std::string url);
// Looks up the system's icon of a file; answers [width,height,[byte,...]].
void start_file_icon(CommandReply reply, std::string path);

}
