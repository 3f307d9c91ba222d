#pragma once

#include "platform/thread.h"
#include "server/server_shared.h"
#include "server/server_threads.h"
#include "shell/shell.h"
#include "util/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

// Starts the phone server for a state at a port; answers the port it listens on.
using ServerStarter = std::function<Result<std::uint16_t>(std::shared_ptr<ServerShared>, std::uint16_t port)>;

// The phone server's threads as the program starts them, through `start`: when one cannot start, the
// phone link is down, and a record of why is left in the crash log.
ServerThreads phone_server_threads(platform::ThreadStarter start = platform::start_os_thread);

// The argument that starts the program for the tray only, its window hidden; start at login passes it.
inline constexpr std::string_view hidden_argument = "--hidden";

// The setup hook: the pairing key, the actions, the session token, the phone server
// with its state, `App`, the windows, the tray and the first show, in that order. The phone server
// not starting is no failure: the program runs without it.
[[nodiscard]] Result<void> setup_app(Shell& shell);

// As setup_app, with the phone server started by `start`.
[[nodiscard]] Result<void> setup_app_with(Shell& shell, const ServerStarter& start);

// True when one of `arguments`, the program's own path included, is exactly "--hidden".
bool started_hidden(const std::vector<std::string>& arguments);

}
