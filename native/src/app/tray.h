#pragma once

#include "shell/shell.h"
#include "util/result.h"

#include <string>

namespace kelvor {

// The tray icon's settings: the application's icon, the tooltip "Kelvor", the menu "Open Kelvor" above
// "Quit", no menu on a left click, and the two handlers below. Fails with "missing icon" when the
// application has no default window icon, or with the shell's text for a menu it cannot make.
[[nodiscard]] Result<TraySettings> tray_settings(const Shell& shell);

// Builds the tray icon; it stays until the process ends.
[[nodiscard]] Result<void> build_tray(Shell& shell);

// The tray menu's handler: "open" brings the window forward, "quit" ends the program with code 0.
void on_tray_menu(Shell& shell, const std::string& item_id);

// The tray icon's handler: the release of a left click brings the window forward; nothing else does.
void on_tray_click(Shell& shell, const TrayEvent& event);

}
