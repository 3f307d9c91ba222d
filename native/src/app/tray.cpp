#include "app/tray.h"

#include "app/main_window.h"

namespace kelvor {

namespace {

constexpr const char* open_item_id = "open";
constexpr const char* quit_item_id = "quit";

}

Result<TraySettings> tray_settings(const Shell& shell)
{
    // 1. The menu: "open" first, then "quit".
    TRY_ASSIGN(open_item, Shell::make_menu_item(open_item_id, "Open Kelvor", true));
    TRY_ASSIGN(quit_item, Shell::make_menu_item(quit_item_id, "Quit", true));
    TRY_ASSIGN(menu, Shell::make_menu({ std::move(open_item), std::move(quit_item) }));
    auto icon = shell.default_window_icon();
    if (!icon)
        return fail("missing icon");
    // 2. A left click brings the window forward instead of opening the menu; the right click keeps it.
    TraySettings settings;
    settings.icon = std::move(*icon);
    settings.tooltip = "Kelvor";
    settings.menu = std::move(menu);
    settings.menu_on_left_click = false;
    settings.on_menu_event = on_tray_menu;
    settings.on_tray_event = on_tray_click;
    return settings;
}

Result<void> build_tray(Shell& shell)
{
    TRY_ASSIGN(settings, tray_settings(shell));
    return shell.create_tray(std::move(settings));
}

void on_tray_menu(Shell& shell, const std::string& item_id)
{
    if (item_id == open_item_id)
        show_main_window(shell);
    else if (item_id == quit_item_id)
        shell.exit(0);
}

void on_tray_click(Shell& shell, const TrayEvent& event)
{
    // Only the release counts, and a double click is not a click: the window comes forward once.
    bool is_left_release = event.kind == TrayEvent::Kind::Click && event.button == TrayEvent::MouseButton::Left
        && event.state == TrayEvent::ButtonState::Up;
    if (is_left_release)
        show_main_window(shell);
}

}
