#pragma once

#include "shell/window_event.h"

#include <string>
#include <string_view>

namespace kelvor {

// What a desktop's window reports to the shell that owns it, on the main thread.
class WindowOwner {
public:
    virtual ~WindowOwner() = default;
    // A window event; answers it as the window-event handler left it.
    virtual WindowEvent window_event(const std::string& label, WindowEvent::Kind kind) = 0;
    // A message that the window's page posted to the bridge; the text lives only as long as the call.
    virtual void page_message(const std::string& label, std::string_view text) = 0;
    // The window is gone for good.
    virtual void window_destroyed(const std::string& label) = 0;
};

}
