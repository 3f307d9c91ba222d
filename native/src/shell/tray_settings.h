#pragma once

#include "shell/app_icon.h"
#include "shell/menu.h"

#include <functional>
#include <string>

namespace kelvor {

class Shell;

// A click on the tray icon, as the tray-event handler receives it. A shell reports the clicks its desktop
// tells it of; the pointer passing over the icon is no event of the program's.
struct TrayEvent {
    enum class Kind { Click, DoubleClick };
    enum class MouseButton { Left, Right, Middle };
    enum class ButtonState { Up, Down };
    Kind kind { Kind::Click };
    MouseButton button { MouseButton::Left };
    ButtonState state { ButtonState::Up }; // Up: released; Down: pressed.
};

// Everything the tray icon is built from.
struct TraySettings {
    AppIcon icon;
    std::string tooltip;
    Menu menu;
    bool menu_on_left_click { true }; // The right-button release always opens the menu.
    std::function<void(Shell&, const std::string& item_id)> on_menu_event; // Main thread.
    std::function<void(Shell&, const TrayEvent&)> on_tray_event; // Main thread.
};

}
