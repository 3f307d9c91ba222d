#pragma once

#include <string>

namespace kelvor {

// A window of the shell, named by its label ("main"). A label, not a pointer: it stays valid to hold
// after the window is gone, and every operation on a window that no longer exists fails.
struct WindowHandle {
    std::string label;
    friend bool operator==(const WindowHandle&, const WindowHandle&) = default;
};

}
