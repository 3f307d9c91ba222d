#pragma once

#include "config/app_origin.h"
#include "config/packaged_config.h"
#include "platform/stand_in.h"
#include "shell/shell.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kelvor {

// The page that makes a call: by default the program's own page in window "main".
struct CallingPage {
    std::string window { "main" };
    std::string address { std::string(app_origin) + "/index.html" };
};

// A desktop without a screen, for tests: it keeps in memory what a desktop would show, records every
// operation the program asks of it, answers file dialogs from a script and runs its event loop as a
// plain queue of tasks on the thread that calls `run` (or `run_pending`). Its `system_stand_in` takes the
// place of the system's opener and start at login (platform/stand_in.h), so that what the program opens and
// switches is recorded with the rest, and nothing is started. Never part of the program.
//
// Operations are recorded as one line each, in order: "enable_autostart", "disable_autostart",
// "open_url {address}", "open_path {path}", "pick_file", "pick_folder",
// "create_window {label}", "show_window {label}", "unminimize_window {label}", "focus_window {label}",
// "hide_window {label}", "create_tray", "run", "exit {code}". An operation is recorded even when it fails.
//
// Of a window's definition it keeps only the label, whether the window is visible and whether it takes the
// focus when created: without a screen, the other fields and the package fields change nothing a test
// could look at.
class TestShell final : public Shell {
public:
    struct WindowState {
        bool visible { false };
        bool minimized { false };
        bool focused { false };
    };

    explicit TestShell(std::vector<std::string> arguments);
    ~TestShell() override;

    // --- What the program did. Any thread.

    std::vector<std::string> operations() const;
    // The tray as the program built it, or nothing before it did.
    std::optional<TraySettings> tray() const;
    std::optional<WindowState> window_state(const std::string& label) const;
    // Whether start at login is switched on.
    bool autostart_on() const;
    // The start-at-login entry last written, once one was.
    std::optional<platform::AutostartEntry> autostart_entry() const;
    // A stand-in for the system's opener and start at login that records into this shell, as the
    // operations "open_url", "open_path", "enable_autostart" and "disable_autostart"; refusing
    // "autostart_enabled" makes the query fail. The shell must be owned by a shared handle; once it has
    // gone, the stand-in's operations fail.
    std::shared_ptr<platform::StandIn> system_stand_in();
    // The code the program asked to exit with, once it did.
    std::optional<int> exit_code() const;
    // The configuration that `run` was given, or null before.
    std::shared_ptr<const PackagedConfig> config() const;

    // --- How this desktop behaves. Any thread.

    // From now on, operations whose name (the first word of their line) is `operation` fail.
    void refuse(const std::string& operation);
    // The application's icon; by default the configuration's, or none before `run`.
    void set_default_icon(std::optional<AppIcon> icon);
    // The window definitions; by default the configuration's, or none before `run`.
    void set_window_definitions(std::vector<WindowSettings> definitions);
    // The next file dialog's answer. With none queued, a dialog is cancelled.
    void queue_pick_answer(Result<std::optional<std::string>> answer);
    // From now on a file dialog with no queued answer stays open until `close_dialog`, as for a user who
    // takes their time.
    void keep_dialogs_open();
    // How many dialogs are open.
    std::size_t open_dialogs() const;
    // Answers the dialog opened first among those still open, on the calling thread; false when none is.
    bool close_dialog(Result<std::optional<std::string>> answer);
    // Called with each operation's line before the operation takes effect, on the calling thread.
    void set_observer(std::function<void(const std::string& operation)> observer);
    // Called on the loop's thread once the setup hook has succeeded, before the first task runs.
    void set_on_ready(std::function<void(TestShell&)> on_ready);

    // --- Driving the program as the desktop and the user would. On the loop's thread.

    // Runs the setup hook, as `run` would once the loop is ready.
    [[nodiscard]] tl::expected<void, RunFailure> setup();
    // Runs every task posted to the loop so far, and those they post.
    void run_pending();
    // Sends a page's call, from `from`, and answers what the page would receive, running the loop's
    // tasks while it waits; nothing when no answer came within `timeout`.
    std::optional<CommandAnswer> call(std::string name, nlohmann::json args, const CallingPage& from = {},
        std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Delivers `call` on the loop's thread, as a page's call. Any thread.
    void dispatch(CommandCall call);
    void choose_tray_item(const std::string& item_id);
    void send_tray_event(const TrayEvent& event);
    // The user asks to close the window; answers the event as the program's handler left it.
    WindowEvent request_close(const std::string& label);
    // The user minimises the window.
    void minimize(const std::string& label);
    // Another start of the program hands over its arguments.
    void second_start(const std::vector<std::string>& arguments, const std::string& working_folder);

protected:
    tl::expected<int, RunFailure> run_impl(std::shared_ptr<const PackagedConfig> config) override;
    void exit_impl(int code) override;
    void post_impl(std::function<void()> task) override;
    void pick_impl(PickKind kind, PickCallback done) override;
    const std::vector<WindowSettings>& window_definitions_impl() const override;
    Result<WindowHandle> create_window_impl(const WindowSettings& settings) override;
    std::optional<WindowHandle> find_window_impl(const std::string& label) const override;
    Result<void> show_window_impl(const WindowHandle& window) override;
    Result<void> unminimize_window_impl(const WindowHandle& window) override;
    Result<void> focus_window_impl(const WindowHandle& window) override;
    Result<void> hide_window_impl(const WindowHandle& window) override;
    std::optional<AppIcon> default_window_icon_impl() const override;
    Result<void> create_tray_impl(TraySettings settings) override;

private:
    class SystemStandIn;

    // Records `line`, tells the observer, and fails when its operation is refused.
    Result<void> record(const std::string& line);
    // Records the operation on a window and applies `change` to its state when it exists.
    Result<void> change_window(
        const std::string& operation, const WindowHandle& window, const std::function<void(WindowState&)>& change);
    // Takes the tasks queued so far; waits up to `timeout` for one when none is queued.
    std::deque<std::function<void()>> take_tasks(std::chrono::milliseconds timeout);

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::optional<int> m_exit_code;
    std::vector<std::string> m_operations;
    std::set<std::string> m_refused;
    std::function<void(const std::string&)> m_observer;
    std::function<void(TestShell&)> m_on_ready;
    std::shared_ptr<const PackagedConfig> m_config;
    std::optional<std::vector<WindowSettings>> m_definitions;
    std::optional<std::optional<AppIcon>> m_icon;
    std::deque<Result<std::optional<std::string>>> m_pick_answers;
    bool m_keep_dialogs_open { false };
    std::deque<PickCallback> m_open_dialogs;
    std::map<std::string, WindowState> m_windows;
    std::optional<TraySettings> m_tray;
    bool m_autostart_on { false };
    std::optional<platform::AutostartEntry> m_autostart_entry;
};

}
