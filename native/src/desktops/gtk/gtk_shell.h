#pragma once

#include "shell/shell.h"

#include <memory>
#include <string>
#include <vector>

namespace kelvor {

// The desktop shell on GTK 3, with the editor in a WebKitGTK view and the tray icon an Ayatana
// AppIndicator. Making it touches nothing on the desktop; `run` opens the display.
std::shared_ptr<Shell> create_gtk_shell(std::vector<std::string> arguments);

}
