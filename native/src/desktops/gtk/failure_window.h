#pragma once

#include <string>

namespace kelvor::gtk {

// Shows `text`, why the program cannot go on, in a message window titled `title`, and returns once the
// user has closed it. Without a display there is nowhere to show it, and nothing is shown.
void show_failure_window(const std::string& title, const std::string& text);

}
