#include "desktops/win32/win32_shell.h"

#include "config/app_origin.h"
#include "config/packaged_config.h"
#include "desktops/win32/file_dialogs.h"
#include "desktops/win32/icon_handle.h"
#include "desktops/win32/message_window.h"
#include "desktops/win32/tray_icon.h"
#include "desktops/win32/web_view.h"
#include "desktops/win32/web_window.h"
#include "platform/windows/wide_text.h"
#include "shell/bridge_protocol.h"
#include "shell/desktop_shell.h"

#include <windows.h>

#include <filesystem>

namespace kelvor {

class Win32Shell final : public DesktopShell<win32::WebWindow, win32::WindowOwner> {
public:
    explicit Win32Shell(std::vector<std::string> arguments)
        : DesktopShell(std::move(arguments))
    {
    }

protected:
    void post_impl(std::function<void()> task) override;
    void pick_impl(PickKind kind, PickCallback done) override;
    Result<WindowHandle> create_window_impl(const WindowSettings& settings) override;
    Result<void> create_tray_impl(TraySettings settings) override;

private:
    Result<void> prepare_instance_claim() override;
    std::string working_folder() const override;
    Result<void> open_desktop() override;
    void run_loop() override;
    void quit_loop() override { ::PostQuitMessage(0); }
    void show_run_failure(const std::string& text) override;
    void web_view_failed(const std::string& label, const std::string& reason) override;

    std::unique_ptr<win32::MessageWindow> m_message_window;
    win32::WindowSetup m_window_setup;
};

Result<void> Win32Shell::prepare_instance_claim()
{
    // The window that runs posted tasks: later starts are handed over through it.
    TRY_ASSIGN(message_window, win32::MessageWindow::create());
    m_message_window = std::move(message_window);
    // A second start lets the running instance take the foreground as it hands over. The running instance is
    // not known here, so any process may take it, once.
    if (has_single_instance_handler())
        ::AllowSetForegroundWindow(ASFW_ANY);
    return {};
}

std::string Win32Shell::working_folder() const
{
    std::error_code error;
    auto folder = std::filesystem::current_path(error);
    return error ? std::string {} : platform::to_utf8(folder.wstring());
}

Result<void> Win32Shell::open_desktop()
{
    // The web view must be possible before any window is made.
    TRY(win32::check_web_view_available());

    // What every window shares: the program's files and the bridge script.
    m_window_setup = win32::WindowSetup { m_config.get(), std::string(app_origin),
        bridge_user_script(bridge_global_name, win32::web_view_channel()), m_message_window->handle() };
    return {};
}

void Win32Shell::run_loop()
{
    MSG message {};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

void Win32Shell::show_run_failure(const std::string& text)
{
    // A program without a console has nowhere else to say why it cannot go on.
    ::MessageBoxW(nullptr, platform::to_wide(text).c_str(), platform::to_wide(m_config->product_name).c_str(),
        MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void Win32Shell::post_impl(std::function<void()> task)
{
    m_message_window->post(std::move(task));
}

void Win32Shell::pick_impl(PickKind kind, PickCallback done)
{
    // The main thread starts the dialog's thread, as it starts every desktop task of the program.
    post([kind, done = std::move(done)]() mutable { win32::show_pick_dialog(kind, std::move(done)); });
}

Result<WindowHandle> Win32Shell::create_window_impl(const WindowSettings& settings)
{
    return add_window(settings.label, [&] { return win32::WebWindow::create(settings, m_window_setup, *this); });
}

Result<void> Win32Shell::create_tray_impl(TraySettings settings)
{
    // The notification area is on the primary monitor, whose scale is the system's.
    const auto& own = m_config->default_window_icon;
    TRY_ASSIGN(icon,
        win32::tray_picture(settings.icon, own ? std::optional(app_icon_of(*own)) : std::nullopt, ::GetDpiForSystem()));
    return win32::show_tray_icon(*this, *m_message_window, std::move(settings), std::move(icon));
}

void Win32Shell::web_view_failed(const std::string&, const std::string& reason)
{
    // The window cannot ever show the editor, which is what the program is for.
    end_run(RunFailure { RunFailure::Stage::Build, reason });
}

std::shared_ptr<Shell> create_win32_shell(std::vector<std::string> arguments)
{
    return std::make_shared<Win32Shell>(std::move(arguments));
}

}
