/*
 * Plays a desktop for tests. Windows, the tray, dialogs and the system's opener become state kept
 * in fields under one mutex, and each operation the program asks for is appended to a list that
 * tests read back. run_impl stores the configuration, runs the setup hook and then the ready
 * callback, and drains posted tasks until exit_impl sets an exit code. post_impl and exit_impl
 * notify the condition variable that take_tasks waits on. Most operations pass through record
 * first, which fails them when a test has refused the operation's first word. File dialogs take a
 * queued answer, are held open until close_dialog, or cancel.
 */
#include "desktops/test/test_shell.h"

#include "desktops/test/pending_answer.h"

namespace kelvor {

// The system's opener and start at login, as this shell records them. It refers to the shell only: a
// phone's press may reach it on a thread of its own after the run has ended and the shell has gone.
class TestShell::SystemStandIn final : public platform::StandIn {
public:
    explicit SystemStandIn(std::weak_ptr<TestShell> shell)
        : m_shell(std::move(shell))
    {
    }

    Result<void> open_url(const std::string& address) override
    {
        TRY_ASSIGN(shell, held());
        return shell->record("open_url " + address);
    }

    Result<void> open_path(const std::string& path) override
    {
        TRY_ASSIGN(shell, held());
        return shell->record("open_path " + path);
    }

    Result<bool> autostart_enabled(const std::string&) override
    {
        TRY_ASSIGN(shell, held());
        std::lock_guard guard { shell->m_lock };
        // Unlike the other operations, this query is not recorded; refusing "autostart_enabled" by
        // name makes it fail.
        if (shell->m_refused.contains("autostart_enabled"))
            return fail("test shell refused autostart_enabled");
        return shell->m_autostart_on;
    }

    Result<void> enable_autostart(const platform::AutostartEntry& entry) override
    {
        TRY_ASSIGN(shell, held());
        // Recorded before the state changes, so a refused enable leaves autostart_on and the entry
        // as they were.
        TRY(shell->record("enable_autostart"));
        std::lock_guard guard { shell->m_lock };
        shell->m_autostart_on = true;
        shell->m_autostart_entry = entry;
        return {};
    }

    Result<void> disable_autostart(const std::string&) override
    {
        TRY_ASSIGN(shell, held());
        TRY(shell->record("disable_autostart"));
        std::lock_guard guard { shell->m_lock };
        shell->m_autostart_on = false;
        return {};
    }

private:
    Result<std::shared_ptr<TestShell>> held() const
    {
        auto shell = m_shell.lock();
        if (!shell)
            return fail("the test shell has ended");
        return shell;
    }

    std::weak_ptr<TestShell> m_shell;
};

TestShell::TestShell(std::vector<std::string> arguments)
    : Shell(std::move(arguments))
{
}

TestShell::~TestShell()
{
    // Threads of a test (a bridge's, a phone server's) may have posted or exited just before; taking the
    // lock once makes their last touch of this shell happen before it is gone.
    std::lock_guard guard { m_lock };
}

std::vector<std::string> TestShell::operations() const
{
    std::lock_guard guard { m_lock };
    return m_operations;
}

std::optional<TraySettings> TestShell::tray() const
{
    std::lock_guard guard { m_lock };
    return m_tray;
}

std::optional<TestShell::WindowState> TestShell::window_state(const std::string& label) const
{
    std::lock_guard guard { m_lock };
    auto found = m_windows.find(label);
    if (found == m_windows.end())
        return std::nullopt;
    return found->second;
}

bool TestShell::autostart_on() const
{
    std::lock_guard guard { m_lock };
    return m_autostart_on;
}

std::optional<platform::AutostartEntry> TestShell::autostart_entry() const
{
    std::lock_guard guard { m_lock };
    return m_autostart_entry;
}

std::shared_ptr<platform::StandIn> TestShell::system_stand_in()
{
    // Throws when no shared handle owns this shell: a stand-in must be able to tell that it has gone.
    return std::make_shared<SystemStandIn>(std::static_pointer_cast<TestShell>(shared_from_this()));
}

std::optional<int> TestShell::exit_code() const
{
    std::lock_guard guard { m_lock };
    return m_exit_code;
}

std::shared_ptr<const PackagedConfig> TestShell::config() const
{
    std::lock_guard guard { m_lock };
    return m_config;
}

void TestShell::refuse(const std::string& operation)
{
    std::lock_guard guard { m_lock };
    m_refused.insert(operation);
}

void TestShell::set_default_icon(std::optional<AppIcon> icon)
{
    std::lock_guard guard { m_lock };
    m_icon = std::move(icon);
}

void TestShell::set_window_definitions(std::vector<WindowSettings> definitions)
{
    std::lock_guard guard { m_lock };
    m_definitions = std::move(definitions);
}

void TestShell::queue_pick_answer(Result<std::optional<std::string>> answer)
{
    std::lock_guard guard { m_lock };
    m_pick_answers.push_back(std::move(answer));
}

void TestShell::keep_dialogs_open()
{
    std::lock_guard guard { m_lock };
    m_keep_dialogs_open = true;
}

std::size_t TestShell::open_dialogs() const
{
    std::lock_guard guard { m_lock };
    return m_open_dialogs.size();
}

bool TestShell::close_dialog(Result<std::optional<std::string>> answer)
{
    // The oldest open dialog is taken out under the lock and answered outside it, so the lock is
    // not held while the dialog's receiver runs.
    PickCallback done;
    {
        std::lock_guard guard { m_lock };
        if (m_open_dialogs.empty())
            return false;
        done = std::move(m_open_dialogs.front());
        m_open_dialogs.pop_front();
    }
    done(std::move(answer));
    return true;
}

void TestShell::set_observer(std::function<void(const std::string&)> observer)
{
    std::lock_guard guard { m_lock };
    m_observer = std::move(observer);
}

void TestShell::set_on_ready(std::function<void(TestShell&)> on_ready)
{
    std::lock_guard guard { m_lock };
    m_on_ready = std::move(on_ready);
}

tl::expected<void, RunFailure> TestShell::setup()
{
    // Unlike run_impl, this neither records "run" nor stores a configuration.
    return run_setup_hook();
}

void TestShell::run_pending()
{
    // Takes again until a take returns nothing, because a task may post further tasks; with a zero
    // timeout no take blocks.
    while (true) {
        auto tasks = take_tasks(std::chrono::milliseconds(0));
        if (tasks.empty())
            return;
        for (auto& task : tasks)
            task();
    }
}

std::optional<CommandAnswer> TestShell::call(
    std::string name, nlohmann::json args, const CallingPage& from, std::chrono::milliseconds timeout)
{
    PendingAnswer pending;
    deliver_command(
        CommandCall { std::move(name), std::move(args), WindowHandle { from.window }, from.address, pending.reply() });
    // The answer may come from a task that the command posted to this loop, so the loop keeps turning.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        run_pending();
        // Each turn waits at most 2 ms. With a timeout of 100 ms that gives no more than about 50
        // turns of tasks before giving up; an answer given on another thread ends the wait at
        // once.
        if (auto answer = pending.wait_for(std::chrono::milliseconds(2)))
            return answer;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
    }
}

void TestShell::dispatch(CommandCall call)
{
    // Unlike call, the command is delivered later, on the loop's thread, so the caller waits on
    // its own reply, as the bridge's invoke does.
    post([this, call = std::move(call)]() mutable { deliver_command(std::move(call)); });
}

void TestShell::choose_tray_item(const std::string& item_id)
{
    // The settings are copied out under the lock and the handler is called outside it, so a
    // handler may call back into this shell.
    auto settings = tray();
    if (settings && settings->on_menu_event)
        settings->on_menu_event(*this, item_id);
}

void TestShell::send_tray_event(const TrayEvent& event)
{
    auto settings = tray();
    if (settings && settings->on_tray_event)
        settings->on_tray_event(*this, event);
}

WindowEvent TestShell::request_close(const std::string& label)
{
    auto event = deliver_window_event(WindowHandle { label }, WindowEvent::Kind::CloseRequested);
    // A desktop closes the window unless the handler kept it; this one keeps it, hidden.
    if (!event.close_prevented()) {
        std::lock_guard guard { m_lock };
        // Erasing the entry makes find_window and later window changes fail for this label, as for
        // a window a desktop closed.
        m_windows.erase(label);
    }
    return event;
}

void TestShell::minimize(const std::string& label)
{
    // Only a known label changes. Minimizing takes focus away but leaves visible as it was, and it
    // is not recorded as an operation.
    std::lock_guard guard { m_lock };
    auto found = m_windows.find(label);
    if (found != m_windows.end()) {
        found->second.minimized = true;
        found->second.focused = false;
    }
}

void TestShell::second_start(const std::vector<std::string>& arguments, const std::string& working_folder)
{
    deliver_second_instance(arguments, working_folder);
}

tl::expected<int, RunFailure> TestShell::run_impl(std::shared_ptr<const PackagedConfig> config)
{
    // 1. Take the configuration, as a desktop shell builds its application from it. A test may make
    //    the build fail, as a desktop without a display would.
    if (auto built = record("run"); !built)
        return tl::make_unexpected(RunFailure { RunFailure::Stage::Build, built.error() });
    std::function<void(TestShell&)> on_ready;
    {
        std::lock_guard guard { m_lock };
        m_config = std::move(config);
        // The callback is copied under the lock and called without it, so that it may use this
        // shell's locking methods.
        on_ready = m_on_ready;
    }
    // 2. The loop is ready: the setup hook runs, then whoever waits for a set-up program.
    auto set_up = run_setup_hook();
    if (!set_up)
        return tl::make_unexpected(set_up.error());
    if (on_ready)
        on_ready(*this);
    // 3. Run tasks until an exit is asked for.
    while (true) {
        // Waits up to 100 ms for work; an exit code wakes the wait too. Tasks taken together with
        // the exit still run before the code is returned.
        for (auto& task : take_tasks(std::chrono::milliseconds(100)))
            task();
        if (auto code = exit_code())
            return *code;
    }
}

void TestShell::exit_impl(int code)
{
    (void)record("exit " + std::to_string(code));
    std::lock_guard guard { m_lock };
    // Only the first exit counts: exit(0) followed by exit(3) records both lines, yet run_impl
    // returns 0.
    if (!m_exit_code)
        m_exit_code = code;
    // Woken under the lock, so that the destructor's lock orders every wake-up before the end.
    m_wake.notify_all();
}

void TestShell::post_impl(std::function<void()> task)
{
    std::lock_guard guard { m_lock };
    m_tasks.push_back(std::move(task));
    m_wake.notify_all();
}

void TestShell::pick_impl(PickKind kind, PickCallback done)
{
    auto recorded = record(kind == PickKind::File ? "pick_file" : "pick_folder");
    // An empty optional, the cancel answer, is what a dialog gets when no answer is queued and
    // dialogs are not kept open.
    Result<std::optional<std::string>> answer = std::optional<std::string> {};
    if (!recorded) {
        // A refused pick_file or pick_folder fails the dialog with the refusal's text and leaves
        // the queued answers untouched.
        answer = fail(recorded.error());
    } else {
        std::lock_guard guard { m_lock };
        if (!m_pick_answers.empty()) {
            answer = std::move(m_pick_answers.front());
            m_pick_answers.pop_front();
        } else if (m_keep_dialogs_open) {
            // Held open: the callback waits in m_open_dialogs until close_dialog answers it on
            // that caller's thread.
            m_open_dialogs.push_back(std::move(done));
            return;
        }
    }
    // A dialog answers later, never from inside the call that opened it.
    post([done = std::move(done), answer = std::move(answer)] { done(answer); });
}

const std::vector<WindowSettings>& TestShell::window_definitions_impl() const
{
    // Definitions set by the test win over the configuration's; without either, the result is this
    // shared empty list, which exists because a reference is returned.
    static const std::vector<WindowSettings> none;
    std::lock_guard guard { m_lock };
    if (m_definitions)
        return *m_definitions;
    return m_config ? m_config->windows : none;
}

Result<WindowHandle> TestShell::create_window_impl(const WindowSettings& settings)
{
    TRY(record("create_window " + settings.label));
    std::lock_guard guard { m_lock };
    // Labels are unique: a second window with the same label fails, after the attempt has been
    // recorded.
    if (m_windows.contains(settings.label))
        return fail("a window labelled \"" + settings.label + "\" exists already");
    m_windows[settings.label]
        = WindowState { settings.visible, false, settings.visible && settings.focus_when_created };
    return WindowHandle { settings.label };
}

std::optional<WindowHandle> TestShell::find_window_impl(const std::string& label) const
{
    std::lock_guard guard { m_lock };
    if (!m_windows.contains(label))
        return std::nullopt;
    return WindowHandle { label };
}

Result<void> TestShell::show_window_impl(const WindowHandle& window)
{
    return change_window("show_window", window, [](WindowState& state) { state.visible = true; });
}

Result<void> TestShell::unminimize_window_impl(const WindowHandle& window)
{
    return change_window("unminimize_window", window, [](WindowState& state) { state.minimized = false; });
}

Result<void> TestShell::focus_window_impl(const WindowHandle& window)
{
    return change_window("focus_window", window, [](WindowState& state) { state.focused = true; });
}

Result<void> TestShell::hide_window_impl(const WindowHandle& window)
{
    // Hiding also drops focus, but showing does not give it back; focus_window must be called for
    // that.
    return change_window("hide_window", window, [](WindowState& state) {
        state.visible = false;
        state.focused = false;
    });
}

std::optional<AppIcon> TestShell::default_window_icon_impl() const
{
    std::lock_guard guard { m_lock };
    // An icon set by the test wins over the configuration's default, which is converted on each
    // call.
    if (m_icon)
        return *m_icon;
    if (m_config && m_config->default_window_icon)
        return app_icon_of(*m_config->default_window_icon);
    return std::nullopt;
}

Result<void> TestShell::create_tray_impl(TraySettings settings)
{
    TRY(record("create_tray"));
    std::lock_guard guard { m_lock };
    // Only one tray: a second create fails after being recorded and keeps the first settings.
    if (m_tray)
        return fail("the tray icon exists already");
    m_tray = std::move(settings);
    return {};
}

Result<void> TestShell::record(const std::string& line)
{
    std::function<void(const std::string&)> observer;
    bool refused = false;
    {
        std::lock_guard guard { m_lock };
        m_operations.push_back(line);
        observer = m_observer;
        // A refusal matches the line's first word, so "create_window main" is refused by
        // "create_window" for every label; a line without a space, such as "run", is matched
        // whole. Refused lines are still recorded and observed.
        refused = m_refused.contains(line.substr(0, line.find(' ')));
    }
    // The observer is called outside the lock, so it may read the shell.
    if (observer)
        observer(line);
    if (refused)
        return fail("test shell refused " + line);
    return {};
}

Result<void> TestShell::change_window(
    const std::string& operation, const WindowHandle& window, const std::function<void(WindowState&)>& change)
{
    // Recorded, and possibly refused, before the label is looked up, so a change to an unknown
    // window still shows in the record.
    TRY(record(operation + " " + window.label));
    std::lock_guard guard { m_lock };
    auto found = m_windows.find(window.label);
    if (found == m_windows.end())
        return fail("no window labelled \"" + window.label + "\"");
    change(found->second);
    return {};
}

std::deque<std::function<void()>> TestShell::take_tasks(std::chrono::milliseconds timeout)
{
    std::unique_lock guard { m_lock };
    // Wakes on a task or an exit code. The whole queue is swapped out at once, so tasks that
    // running tasks post wait for the next take.
    m_wake.wait_for(guard, timeout, [&] { return !m_tasks.empty() || m_exit_code.has_value(); });
    std::deque<std::function<void()>> tasks;
    tasks.swap(m_tasks);
    return tasks;
}

}
