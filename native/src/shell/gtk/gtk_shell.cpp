#include "shell/gtk/gtk_shell.h"

#include "config/app_origin.h"
#include "config/packaged_config.h"
#include "platform/single_instance.h"
#include "shell/bridge_protocol.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/file_dialogs.h"
#include "shell/gtk/pixbuf.h"
#include "shell/gtk/tray_indicator.h"
#include "shell/gtk/web_window.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <exception>
#include <map>

namespace kelvor {

namespace {

// Runs a task that the main loop picked up; the task owns nothing that outlives it.
gboolean run_posted_task(gpointer data)
{
    try {
        (*static_cast<std::function<void()>*>(data))();
    } catch (...) {
        std::terminate(); // A fault of ours, with nobody to tell: the fatal-error routine records it.
    }
    return G_SOURCE_REMOVE;
}

void delete_posted_task(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

// Why GTK could not open a display, in words that say what to do about it.
std::string no_display_text()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0'))
        return "no graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set. Kelvor's window and tray "
               "icon need a desktop session";
    return std::string("cannot open the display ") + (display != nullptr ? display : wayland);
}

std::string working_folder()
{
    std::error_code error;
    auto folder = std::filesystem::current_path(error);
    return error ? std::string {} : folder.string();
}

// Where the tray's picture is written for the panel to read: the user's cache folder.
std::filesystem::path tray_icon_folder(const std::string& identifier)
{
    return std::filesystem::path(g_get_user_cache_dir()) / identifier / "tray";
}

}

class GtkShell final : public Shell, private gtk::WindowOwner {
public:
    explicit GtkShell(std::vector<std::string> arguments)
        : Shell(std::move(arguments))
    {
    }

protected:
    tl::expected<int, RunFailure> run_impl(std::shared_ptr<const PackagedConfig> config) override;
    void exit_impl(int code) override;
    void post_impl(std::function<void()> task) override;
    void pick_impl(PickKind kind, PickCallback done) override;
    const std::vector<WindowSettings>& window_definitions_impl() const override { return m_config->windows; }
    Result<WindowHandle> create_window_impl(const WindowSettings& settings) override;
    std::optional<WindowHandle> find_window_impl(const std::string& label) const override;
    Result<void> show_window_impl(const WindowHandle& window) override;
    Result<void> unminimize_window_impl(const WindowHandle& window) override;
    Result<void> focus_window_impl(const WindowHandle& window) override;
    Result<void> hide_window_impl(const WindowHandle& window) override;
    std::optional<AppIcon> default_window_icon_impl() const override;
    Result<void> create_tray_impl(TraySettings settings) override;

private:
    WindowEvent window_event(const std::string& label, WindowEvent::Kind kind) override;
    void page_message(const std::string& label, std::string_view text) override;
    void window_destroyed(const std::string& label) override;

    Result<std::optional<platform::InstanceGuard>> claim_single_instance();
    void start_desktop();
    Result<gtk::WebWindow*> window_of(const WindowHandle& handle);
    void deliver_answer(const std::string& label, std::uint64_t generation, const std::string& script);

    std::shared_ptr<const PackagedConfig> m_config;
    std::optional<platform::InstanceGuard> m_instance_guard;
    std::map<std::string, std::unique_ptr<gtk::WebWindow>> m_windows;
    std::string m_user_script;
    WebKitWebContext* m_web_context { nullptr };
    std::optional<RunFailure> m_setup_failure;
    int m_exit_code { 0 };
};

tl::expected<int, RunFailure> GtkShell::run_impl(std::shared_ptr<const PackagedConfig> config)
{
    m_config = std::move(config);
    // 1. A second start hands over and ends before it touches the display, so it works even where the
    //    first one's display is not reachable, and never reaches the setup hook.
    auto guard = claim_single_instance();
    if (!guard)
        return tl::make_unexpected(RunFailure { RunFailure::Stage::Build, guard.error() });
    if (has_single_instance_handler() && !*guard)
        return 0;
    m_instance_guard = std::move(*guard);

    // 2. The display. Of the package fields, the desktop knows the program by its package name and shows
    //    its product name; it has no place for the version, the authors or the description.
    g_set_prgname(m_config->package.package_name.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return tl::make_unexpected(RunFailure { RunFailure::Stage::Build, no_display_text() });
    g_set_application_name(m_config->product_name.c_str());
    start_desktop();

    // 3. The setup hook runs once the loop turns; a failure ends the loop and comes back as the run's.
    post([this] {
        auto setup = run_setup_hook();
        if (!setup) {
            m_setup_failure = std::move(setup.error());
            gtk_main_quit();
        }
    });
    gtk_main();
    if (m_setup_failure)
        return tl::make_unexpected(*m_setup_failure);
    return m_exit_code;
}

// Answers the guard of the primary instance, or nothing when this start handed its arguments over.
Result<std::optional<platform::InstanceGuard>> GtkShell::claim_single_instance()
{
    if (!has_single_instance_handler())
        return std::optional<platform::InstanceGuard> {};
    platform::InstanceMessage message { arguments(), working_folder() };
    auto listener = [this](platform::InstanceMessage later) {
        post([this, later = std::move(later)] { deliver_second_instance(later.arguments, later.working_folder); });
    };
    TRY_ASSIGN(guard, platform::InstanceGuard::claim(m_config->identifier, message, listener));
    if (guard.role() == platform::InstanceGuard::Role::Secondary)
        return std::optional<platform::InstanceGuard> {};
    return std::optional<platform::InstanceGuard> { std::move(guard) };
}

// What every window shares: the program's icon, the context that serves its files, the bridge script.
void GtkShell::start_desktop()
{
    if (auto icon = default_window_icon_impl()) {
        if (auto pixbuf = gtk::pixbuf_of(*icon))
            gtk_window_set_default_icon(pixbuf->get());
    }
    m_web_context = webkit_web_context_new();
    gtk::register_asset_scheme(m_web_context, *m_config);
    m_user_script = bridge_user_script(bridge_global_name, gtk::bridge_channel());
}

void GtkShell::exit_impl(int code)
{
    post([this, code] {
        m_exit_code = code;
        gtk_main_quit();
    });
}

void GtkShell::post_impl(std::function<void()> task)
{
    // g_idle_add_full is safe from any thread; the task runs on the thread of the default main context,
    // which is the one that runs gtk_main.
    auto* owned = new std::function<void()>(std::move(task));
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_task, owned, delete_posted_task);
}

void GtkShell::pick_impl(PickKind kind, PickCallback done)
{
    post(
        [kind, done = std::move(done)]() mutable { gtk::show_pick_dialog(kind == PickKind::Folder, std::move(done)); });
}

Result<WindowHandle> GtkShell::create_window_impl(const WindowSettings& settings)
{
    if (m_windows.contains(settings.label))
        return fail("a window labelled \"" + settings.label + "\" exists already");
    TRY_ASSIGN(window, gtk::WebWindow::create(settings, m_web_context, app_origin, m_user_script, *this));
    m_windows.emplace(settings.label, std::move(window));
    return WindowHandle { settings.label };
}

std::optional<WindowHandle> GtkShell::find_window_impl(const std::string& label) const
{
    if (!m_windows.contains(label))
        return std::nullopt;
    return WindowHandle { label };
}

Result<gtk::WebWindow*> GtkShell::window_of(const WindowHandle& handle)
{
    auto found = m_windows.find(handle.label);
    if (found == m_windows.end())
        return fail("there is no window labelled \"" + handle.label + "\"");
    return found->second.get();
}

Result<void> GtkShell::show_window_impl(const WindowHandle& window)
{
    TRY_ASSIGN(found, window_of(window));
    return found->show();
}

Result<void> GtkShell::unminimize_window_impl(const WindowHandle& window)
{
    TRY_ASSIGN(found, window_of(window));
    return found->unminimize();
}

Result<void> GtkShell::focus_window_impl(const WindowHandle& window)
{
    TRY_ASSIGN(found, window_of(window));
    return found->focus();
}

Result<void> GtkShell::hide_window_impl(const WindowHandle& window)
{
    TRY_ASSIGN(found, window_of(window));
    return found->hide();
}

std::optional<AppIcon> GtkShell::default_window_icon_impl() const
{
    if (!m_config || !m_config->default_window_icon)
        return std::nullopt;
    const auto& icon = *m_config->default_window_icon;
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(icon.rgba.data());
    return AppIcon { static_cast<std::uint32_t>(icon.width), static_cast<std::uint32_t>(icon.height),
        std::vector<std::uint8_t>(pixels, pixels + icon.rgba.size()) };
}

Result<void> GtkShell::create_tray_impl(TraySettings settings)
{
    return gtk::show_tray_indicator(*this, settings, m_config->identifier, tray_icon_folder(m_config->identifier));
}

WindowEvent GtkShell::window_event(const std::string& label, WindowEvent::Kind kind)
{
    return deliver_window_event(WindowHandle { label }, kind);
}

void GtkShell::page_message(const std::string& label, std::string_view text)
{
    // 1. Every call gets one answer, so a message that cannot be read is answered with its fault. Only one
    //    whose number could not be read is dropped: the page's script numbers every call and writes the
    //    number first, so no call of its own is waiting for an answer under a number that is not there.
    auto message = parse_bridge_message(text);
    auto id = message ? std::optional(message->id) : message.error().id;
    if (!id)
        return;
    auto* window = m_windows.at(label).get();
    // 2. The answer goes to the page that asked: one that has been replaced since (a reload) gets none,
    //    so that the new page's call with the same number is not settled by it.
    auto generation = window->page_generation();
    CommandReply reply([this, label, generation, id = *id](CommandAnswer answer) {
        auto script = bridge_answer_script(id, answer);
        post([this, label, generation, script = std::move(script)] { deliver_answer(label, generation, script); });
    });
    if (!message)
        return reply.reject(std::move(message.error().text));
    // 3. The delivery admits the call or refuses it by the window and the page that made it.
    auto keep = reply;
    try {
        deliver_command(CommandCall {
            message->name, std::move(message->args), WindowHandle { label }, window->page_address(), reply });
    } catch (const std::exception& error) {
        keep.reject(std::string("the command failed: ") + error.what());
    } catch (...) {
        keep.reject("the command failed");
    }
}

void GtkShell::deliver_answer(const std::string& label, std::uint64_t generation, const std::string& script)
{
    auto found = m_windows.find(label);
    if (found == m_windows.end() || found->second->page_generation() != generation)
        return;
    found->second->run_script(script);
}

void GtkShell::window_destroyed(const std::string& label)
{
    // The window object is still on the stack of its own signal handler; it goes once that has returned,
    // unless a new window has taken its label meanwhile.
    post([this, label, gone = m_windows.at(label).get()] {
        auto found = m_windows.find(label);
        if (found != m_windows.end() && found->second.get() == gone)
            m_windows.erase(found);
    });
}

std::unique_ptr<Shell> create_gtk_shell(std::vector<std::string> arguments)
{
    return std::make_unique<GtkShell>(std::move(arguments));
}

}
