/*
 * Starts the program on the GTK shell: main hands its arguments to stand_in_run_app, which makes
 * the shell, registers the single-instance, close and setup handlers and runs it with the packaged
 * config. The setup hook, stand_in_setup, registers autostart with "--hidden", makes every defined
 * window, then a tray whose "open" item and left click bring the main window forward. Closing a
 * window only hides it.
 */
#include "lib/packaged_config.h"
#include "shell/gtk/gtk_shell.h"

#include <cstdio>

// FIXME: A stand-in for the program's start-up, until the real one arrives: a window, a tray icon, a
// second start that brings the window forward, and no commands.
namespace kelvor {
namespace {

    void show_main_window(Shell& shell)
    {
        // Nothing happens when no window is labelled "main".
        auto window = shell.find_window("main");
        if (!window)
            return;
        (void)shell.show_window(*window); // Each step's failure is ignored; the next still runs.
        (void)shell.unminimize_window(*window);
        (void)shell.focus_window(*window);
    }

    Result<void> stand_in_setup(Shell& shell)
    {
        TRY(shell.add_autostart({ "--hidden" }));
        for (const auto& definition : shell.window_definitions())
            TRY(shell.create_window(definition));
        TRY_ASSIGN(open, Shell::make_menu_item("open", "Open Kelvor", true));
        TRY_ASSIGN(quit, Shell::make_menu_item("quit", "Quit", true));
        TRY_ASSIGN(menu, Shell::make_menu({ open, quit }));
        auto icon = shell.default_window_icon();
        // Without a default window icon the tray cannot be made, so setup fails as a whole.
        if (!icon)
            return fail("missing icon");
        TRY(shell.create_tray({ *icon, "Kelvor", menu, false,
            [](Shell& tray_shell, const std::string& id) {
                if (id == "open")
                    show_main_window(tray_shell);
                if (id == "quit")
                    tray_shell.exit(0);
            },
            [](Shell& tray_shell, const TrayEvent& event) {
                if (event.kind == TrayEvent::Kind::Click && event.button == TrayEvent::MouseButton::Left
                    && event.state == TrayEvent::ButtonState::Up)
                    show_main_window(tray_shell);
            } }));
        // Any argument equal to "--hidden", as the autostart entry passes, keeps the main window
        // hidden at start.
        bool hidden = false;
        for (const auto& argument : shell.arguments())
            hidden = hidden || argument == "--hidden";
        if (!hidden)
            show_main_window(shell);
        return {};
    }

    int stand_in_run_app(const ShellFactory& make_shell, std::vector<std::string> arguments)
    {
        auto shell = make_shell(std::move(arguments));
        // A later start only brings the running instance's main window forward; the handler
        // ignores the other two things it is given.
        shell->set_single_instance_handler([](Shell& running, auto&, auto&) { show_main_window(running); });
        shell->add_opener();
        shell->add_file_dialogs();
        shell->set_setup_hook(stand_in_setup);
        shell->set_window_event_handler([](Shell& running, const WindowHandle& window, WindowEvent& event) {
            if (event.kind() != WindowEvent::Kind::CloseRequested)
                return;
            event.prevent_close();
            (void)running.hide_window(window);
        });
        auto config = std::make_shared<const PackagedConfig>(context_thread(embedded_assets()));
        auto exit_code = shell->run(config);
        // A value here is the run's exit code; otherwise the error is the RunFailure that ended
        // it.
        if (exit_code)
            return *exit_code;
        const auto& failure = exit_code.error();
        // Only Build-stage failures get the prefix: a message "no web view" prints "Kelvor could
        // not start: no web view".
        auto text = failure.stage == RunFailure::Stage::Build ? "Kelvor could not start: " + failure.message
                                                              : failure.message;
        std::fprintf(stderr, "%s\n", text.c_str());
        return 1;
    }

}

int bin_main(int argc, char** argv)
{
    return stand_in_run_app(create_gtk_shell, std::vector<std::string>(argv, argv + argc));
}

}

int main(int argc, char** argv)
{
    return kelvor::bin_main(argc, argv);
}
