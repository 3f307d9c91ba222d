#pragma once

#include "shell/command_reply.h"
#include "shell/window_handle.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kelvor {

// One call of the page through the command bridge.
struct CommandCall {
    std::string name; // Compared byte for byte by the handler.
    nlohmann::json args; // The arguments object; an empty object when the page passed none.
    WindowHandle window; // The window whose page made the call.
    std::string page; // The address of that page; only the program's own page is admitted.
    CommandReply reply;
};

}
