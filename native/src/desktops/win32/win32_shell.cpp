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

namespace {

std::string working_folder()
{
    std::error_code error;
    auto folder = std::filesystem::current_path(error);
    return error ? std::string {} : platform::to_utf8(folder.wstring());
}

}

class Win32Shell final : public DesktopShell<win32::WebWindow>, private win32::WindowOwner {
public:
    explicit Win32Shell(std::vector<std::string> arguments)
        : DesktopShell(std::move(arguments))
    {
    }

protected:
    tl::expected<int, RunFailure> run_impl(std::shared_ptr<const PackagedConfig> config) override;
    void exit_impl(int code) override;
    void post_impl(std::function<void()> task) override;
    void pick_impl(PickKind kind, PickCallback done) override;
    Result<WindowHandle> create_window_impl(const WindowSettings& settings) override;
    Result<void> create_tray_impl(TraySettings settings) override;

private:
    WindowEvent window_event(const std::string& label, WindowEvent::Kind kind) override;
    void page_message(const std::string& label, std::string_view text) override;
    void web_view_failed(const std::string& label, const std::string& reason) override;
    void window_destroyed(const std::string& label) override;

    tl::expected<int, RunFailure> start_and_run();
    void start_desktop();
    int run_message_loop();
    void end_run(RunFailure failure);

    std::unique_ptr<win32::MessageWindow> m_message_window;
    win32::IconHandle m_window_icon;
    win32::WindowSetup m_window_setup;
    std::optional<RunFailure> m_run_failure;
    int m_exit_code { 0 };
};

tl::expected<int, RunFailure> Win32Shell::run_impl(std::shared_ptr<const PackagedConfig> config)
{
    m_config = std::move(config);
    auto ran = start_and_run();
    // A program without a console has nowhere else to say why it cannot go on: the user is told in a box
    // before the start-up records the failure and ends.
    if (!ran)
        ::MessageBoxW(nullptr, platform::to_wide(run_failure_text(ran.error())).c_str(),
            platform::to_wide(m_config->product_name).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return ran;
}

tl::expected<int, RunFailure> Win32Shell::start_and_run()
{
    // 1. The window that runs posted tasks: later starts are handed over through it.
    auto message_window = win32::MessageWindow::create();
    if (!message_window)
        return tl::make_unexpected(RunFailure { RunFailure::Stage::Build, message_window.error() });
    m_message_window = std::move(*message_window);

    // 2. A second start lets the running instance take the foreground, hands over and ends, without
    //    reaching the setup hook. The running instance is not known here, so any process may take it, once.
    if (has_single_instance_handler())
        ::AllowSetForegroundWindow(ASFW_ANY);
    auto goes_on = claim_single_instance(m_config->identifier, working_folder());
    if (!goes_on)
        return tl::make_unexpected(RunFailure { RunFailure::Stage::Build, goes_on.error() });
    if (!*goes_on)
        return 0;

    // 3. The web view must be possible before any window is made.
    if (auto available = win32::check_web_view_available(); !available)
        return tl::make_unexpected(RunFailure { RunFailure::Stage::Build, available.error() });
    start_desktop();

    // 4. The setup hook runs once the loop turns; a failure ends the loop and comes back as the run's.
    post([this] {
        if (auto setup = run_setup_hook(); !setup)
            end_run(std::move(setup.error()));
    });
    int code = run_message_loop();
    if (m_run_failure)
        return tl::make_unexpected(*m_run_failure);
    return code;
}

// What every window shares: the program's icon, its files and the bridge script.
void Win32Shell::start_desktop()
{
    if (auto icon = default_window_icon_impl()) {
        if (auto handle = win32::icon_of(*icon))
            m_window_icon = std::move(*handle);
    }
    m_window_setup = win32::WindowSetup { m_config.get(), std::string(app_origin),
        bridge_user_script(bridge_global_name, win32::web_view_channel()), m_window_icon.get(),
        m_message_window->handle() };
}

int Win32Shell::run_message_loop()
{
    MSG message {};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return m_exit_code;
}

void Win32Shell::end_run(RunFailure failure)
{
    m_run_failure = std::move(failure);
    ::PostQuitMessage(0);
}

void Win32Shell::exit_impl(int code)
{
    post([this, code] {
        m_exit_code = code;
        ::PostQuitMessage(0);
    });
}

void Win32Shell::post_impl(std::function<void()> task)
{
    m_message_window->post(std::move(task));
}

void Win32Shell::pick_impl(PickKind kind, PickCallback done)
{
    // The main thread starts the dialog's thread, as it starts every desktop task of the program.
    post([kind, done = std::move(done)]() mutable {
        win32::show_pick_dialog(kind == PickKind::Folder, std::move(done));
    });
}

Result<WindowHandle> Win32Shell::create_window_impl(const WindowSettings& settings)
{
    return add_window(settings.label, [&] { return win32::WebWindow::create(settings, m_window_setup, *this); });
}

Result<void> Win32Shell::create_tray_impl(TraySettings settings)
{
    return win32::show_tray_icon(*this, *m_message_window, std::move(settings));
}

WindowEvent Win32Shell::window_event(const std::string& label, WindowEvent::Kind kind)
{
    return deliver_window_event(WindowHandle { label }, kind);
}

void Win32Shell::page_message(const std::string& label, std::string_view text)
{
    window_page_message(label, text);
}

void Win32Shell::web_view_failed(const std::string&, const std::string& reason)
{
    // The window cannot ever show the editor, which is what the program is for.
    end_run(RunFailure { RunFailure::Stage::Build, reason });
}

void Win32Shell::window_destroyed(const std::string& label)
{
    forget_window(label);
}

std::shared_ptr<Shell> create_win32_shell(std::vector<std::string> arguments)
{
    return std::make_shared<Win32Shell>(std::move(arguments));
}

}
