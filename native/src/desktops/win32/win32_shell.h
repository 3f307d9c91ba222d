#pragma once

#include "shell/shell.h"

#include <memory>
#include <string>
#include <vector>

namespace kelvor {

// The desktop shell on the Win32 API: its windows hold the web view of desktops/win32/web_view.h, and its tray
// icon sits in the notification area. Making it touches nothing on the desktop; `run` does.
std::shared_ptr<Shell> create_win32_shell(std::vector<std::string> arguments);

}
