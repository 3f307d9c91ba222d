#pragma once

#include <functional>
#include <string>

namespace kelvor::stand_in {

// The test's live line to the stand-in: a loopback TCP connection to the port in KELVOR_STAND_IN_CONTROL,
// made on first use. Records go out one line each; each line that comes in is a command, handed to the
// command handler on a reader thread of the channel's own. Without the variable there is no channel: records
// go nowhere and no command comes.
void set_command_handler(std::function<void(std::string line)> handler);
// Sends one line (a newline is added); any thread.
void send_line(const std::string& line);

}
