#pragma once

#include "platform/single_instance.h"
#include "shell/command_call.h"
#include "shell/file_pick.h"
#include "shell/run_failure.h"
#include "shell/tray_settings.h"
#include "shell/window_event.h"
#include "shell/window_handle.h"
#include "util/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace kelvor {

// Defined with the packaged configuration; the shell only passes them through.
struct PackagedConfig;
struct WindowSettings;

class Shell;

using SetupHook = std::function<Result<void>(Shell&)>;
// The running instance's side of a second start: its argument list and its working folder.
using SecondInstanceHandler
    = std::function<void(Shell&, const std::vector<std::string>& arguments, const std::string& working_folder)>;
using WindowEventHandler = std::function<void(Shell&, const WindowHandle&, WindowEvent&)>;
// Answers whether the call was handled; when it was, the handler owns answering `call.reply`.
using CommandHandler = std::function<bool(Shell&, CommandCall& call)>;

// The desktop application shell: what the program needs of the desktop (windows, the tray, file dialogs,
// the web view and its command bridge), as operations; the operating system's services, the opener and
// start at login among them, are platform's. One object per run. It is first the application builder (the
// `set_`/`add_` calls, before `run`), then the running application. It is owned by a shared handle that the
// start-up holds while the loop runs and lets go of after it. Handlers and commands get a reference, valid
// while they run; what another thread keeps for later (a command's answer) holds a `weak_from_this`
// handle, and finds nothing once the run has ended.
//
// Threads: unless a comment says "any thread", an operation is called on the main thread, which is the
// thread that calls `run`. Every handler the shell calls runs on the main thread, one at a time.
class Shell : public std::enable_shared_from_this<Shell> {
public:
    virtual ~Shell() = default;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // --- Assembling the application (before `run`).

    // A second start in the same session hands its arguments and working folder to `handler` in this
    // instance and ends with exit code 0 without reaching the setup hook. Without it, starts are
    // independent. A second start that arrives before the setup hook has run is kept, and handed to
    // `handler` once the setup hook has succeeded, so that it finds the windows that the hook creates.
    void set_single_instance_handler(SecondInstanceHandler handler) { m_second_instance = std::move(handler); }
    // Makes `pick_file` and `pick_folder` available.
    void add_file_dialogs() { m_has_file_dialogs = true; }
    // Called exactly once, on the main thread, once the event loop is ready and before any window exists.
    void set_setup_hook(SetupHook hook) { m_setup_hook = std::move(hook); }
    // Called with every event of every window.
    void set_window_event_handler(WindowEventHandler handler) { m_window_event = std::move(handler); }
    // Called on the main thread with every admitted call of a page: one that names a command of
    // `names`, from window "main" showing the program's own files.
    void set_command_handler(CommandHandler handler, std::vector<std::string> names)
    {
        m_command = std::move(handler);
        m_command_names = std::move(names);
    }

    // --- Running.

    // Builds the application from the configuration, runs the setup hook and the event loop on the
    // calling thread until `exit`, and answers the exit code. A second start answers 0 at once.
    [[nodiscard]] tl::expected<int, RunFailure> run(std::shared_ptr<const PackagedConfig> config)
    {
        return run_impl(std::move(config));
    }
    // Ends the event loop; `run` then answers `code`. Any thread.
    void exit(int code) { exit_impl(code); }
    // Runs `task` on the main thread, after what is already queued there. Any thread.
    void post(std::function<void()> task) { post_impl(std::move(task)); }
    // The process's argument list, the program's own path first. Any thread.
    const std::vector<std::string>& arguments() const { return m_arguments; }

    // --- File dialogs.

    // Asks the user for one existing file, in a dialog with every option at its default and no owner
    // window. Returns at once; `done` runs exactly once, later, possibly on another thread, so it must
    // not block the main thread waiting for anything. Any thread.
    void pick_file(PickCallback done);
    // As `pick_file`, for one folder. Any thread.
    void pick_folder(PickCallback done);

    // --- State registry. Any thread.

    // Keeps `value` as the state of type T unless one is kept already: the first registration wins.
    // Answers whether `value` was kept.
    template <typename T> bool manage(std::shared_ptr<T> value) { return manage_erased(typeid(T), std::move(value)); }
    // The state of type T, or null when none was registered.
    template <typename T> std::shared_ptr<T> state() const
    {
        return std::static_pointer_cast<T>(state_erased(typeid(T)));
    }

    // --- Windows.

    // The window definitions of the packaged configuration, in its order.
    const std::vector<WindowSettings>& window_definitions() const { return window_definitions_impl(); }
    // Creates the window a definition describes; it is hidden or shown as the definition says.
    [[nodiscard]] Result<WindowHandle> create_window(const WindowSettings& settings)
    {
        return create_window_impl(settings);
    }
    // The window with that label, or nothing.
    std::optional<WindowHandle> find_window(const std::string& label) const { return find_window_impl(label); }
    [[nodiscard]] Result<void> show_window(const WindowHandle& window) { return show_window_impl(window); }
    [[nodiscard]] Result<void> unminimize_window(const WindowHandle& window) { return unminimize_window_impl(window); }
    [[nodiscard]] Result<void> focus_window(const WindowHandle& window) { return focus_window_impl(window); }
    [[nodiscard]] Result<void> hide_window(const WindowHandle& window) { return hide_window_impl(window); }

    // --- Menus and tray.

    // A menu item without keyboard accelerator; fails on an empty id.
    [[nodiscard]] static Result<MenuItem> make_menu_item(std::string id, std::string text, bool enabled);
    // A menu of the items in order; fails on no items or two items with one id.
    [[nodiscard]] static Result<Menu> make_menu(std::vector<MenuItem> items);
    // The application's icon from the packaged configuration, or nothing.
    std::optional<AppIcon> default_window_icon() const { return default_window_icon_impl(); }
    // Shows the tray icon; it stays until the process ends.
    [[nodiscard]] Result<void> create_tray(TraySettings settings) { return create_tray_impl(std::move(settings)); }

protected:
    explicit Shell(std::vector<std::string> arguments)
        : m_arguments(std::move(arguments))
    {
    }

    virtual tl::expected<int, RunFailure> run_impl(std::shared_ptr<const PackagedConfig> config) = 0;
    virtual void exit_impl(int code) = 0;
    virtual void post_impl(std::function<void()> task) = 0;
    virtual void pick_impl(PickKind kind, PickCallback done) = 0;
    virtual const std::vector<WindowSettings>& window_definitions_impl() const = 0;
    virtual Result<WindowHandle> create_window_impl(const WindowSettings& settings) = 0;
    virtual std::optional<WindowHandle> find_window_impl(const std::string& label) const = 0;
    virtual Result<void> show_window_impl(const WindowHandle& window) = 0;
    virtual Result<void> unminimize_window_impl(const WindowHandle& window) = 0;
    virtual Result<void> focus_window_impl(const WindowHandle& window) = 0;
    virtual Result<void> hide_window_impl(const WindowHandle& window) = 0;
    virtual std::optional<AppIcon> default_window_icon_impl() const = 0;
    virtual Result<void> create_tray_impl(TraySettings settings) = 0;

    // For realisations: the steps every shell takes the same way.

    // Whether a single-instance handler was set, so that the realisation guards against second starts.
    bool has_single_instance_handler() const { return static_cast<bool>(m_second_instance); }
    // With a single-instance handler, claims the one instance named `identifier`: later starts then reach
    // deliver_second_instance on the main thread, through `post`. Answers false when another instance runs
    // and has taken this start's arguments and `working_folder`, so that this start ends; without a
    // handler, or for the first start, true. The claim is held as long as the shell.
    [[nodiscard]] Result<bool> claim_single_instance(const std::string& identifier, std::string working_folder);
    // Runs the setup hook once; a failure comes back as the complete fatal-error text.
    [[nodiscard]] tl::expected<void, RunFailure> run_setup_hook();
    // Hands a second start's arguments to the single-instance handler, or keeps them until the setup
    // hook has succeeded.
    void deliver_second_instance(const std::vector<std::string>& arguments, const std::string& working_folder);
    // Hands a window event to the window-event handler and answers the event as the handler left it.
    WindowEvent deliver_window_event(const WindowHandle& window, WindowEvent::Kind kind);
    // Hands a page's call to the command handler when the page may make it; a call that is refused or
    // not handled is answered "Command {name} not found". Every shell's bridge delivers through here.
    void deliver_command(CommandCall call);

private:
    bool manage_erased(std::type_index type, std::shared_ptr<void> value);
    std::shared_ptr<void> state_erased(std::type_index type) const;

    std::vector<std::string> m_arguments;
    SecondInstanceHandler m_second_instance;
    SetupHook m_setup_hook;
    WindowEventHandler m_window_event;
    CommandHandler m_command;
    std::vector<std::string> m_command_names;
    bool m_has_file_dialogs { false };
    bool m_setup_done { false };
    bool m_setup_succeeded { false };
    // Second starts that came before the setup hook had succeeded, in the order they came.
    struct SecondStart {
        std::vector<std::string> arguments;
        std::string working_folder;
    };
    std::vector<SecondStart> m_early_second_starts;
    std::optional<platform::InstanceGuard> m_instance_guard;
    mutable std::mutex m_state_lock;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_states;
};

// Makes the shell of this build for the process's argument list; nothing happens on the desktop until
// `run`. The entry point hands one to the start-up.
using ShellFactory = std::function<std::shared_ptr<Shell>(std::vector<std::string> arguments)>;

}
