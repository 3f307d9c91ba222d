#pragma once

#include "shell/shell.h"

#include <string>
#include <vector>

namespace kelvor {

// The label of the program's one window.
constexpr const char* main_window_label = "main";

// Brings the window "main" forward: shows it, unminimises it and gives it the focus, in that order.
// Each step's failure is ignored and the next step still runs; without that window nothing happens.
void show_main_window(Shell& shell);

// The window-event handler: a close request is cancelled and the window hidden instead, so the program
// keeps running in the tray. Other events pass.
void hide_on_close(Shell& shell, const WindowHandle& window, WindowEvent& event);

// The running instance's side of a second start: its window comes forward. The second start's
// arguments and working folder do not matter.
void on_second_instance(Shell& shell, const std::vector<std::string>& arguments, const std::string& working_folder);

}
