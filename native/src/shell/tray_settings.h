#pragma once

#include "shell/app_icon.h"
#include "shell/menu.h"

#include <functional>
#include <string>

namespace kelvor {

class Shell;

// What happened to the tray icon, as the tray-event handler receives it.
struct TrayEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    enum class MouseButton { Left, Right, Middle };
    enum class ButtonState { Up, Down };
    Kind kind { Kind::Click };
    MouseButton button { MouseButton::Left }; // Clicks and double clicks only.
    ButtonState state { ButtonState::Up }; // Up: released; Down: pressed. Clicks and double clicks only.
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
