#include "app/main_window.h"

namespace kelvor {

void show_main_window(Shell& shell)
{
    auto window = shell.find_window(main_window_label);
    if (!window)
        return;
    // A window the system will not show, restore or focus is no reason to stop the others: the user
    // gets as much of the window as the system allows.
    (void)shell.show_window(*window);
    (void)shell.unminimize_window(*window);
    (void)shell.focus_window(*window);
}

void hide_on_close(Shell& shell, const WindowHandle& window, WindowEvent& event)
{
    if (event.kind() != WindowEvent::Kind::CloseRequested)
        return;
    event.prevent_close();
    // A window that cannot be hidden stays in view; the close is cancelled all the same, as the
    // program ends only through "Quit".
    (void)shell.hide_window(window);
}

void on_second_instance(Shell& shell, const std::vector<std::string>&, const std::string&)
{
    show_main_window(shell);
}

}
