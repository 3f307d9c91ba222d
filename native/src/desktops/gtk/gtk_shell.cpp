#include "desktops/gtk/gtk_shell.h"

#include "config/app_origin.h"
#include "config/packaged_config.h"
#include "desktops/gtk/asset_scheme.h"
#include "desktops/gtk/failure_window.h"
#include "desktops/gtk/file_dialogs.h"
#include "desktops/gtk/own_folders.h"
#include "desktops/gtk/pixbuf.h"
#include "desktops/gtk/tray_indicator.h"
#include "desktops/gtk/web_window.h"
#include "shell/bridge_protocol.h"
#include "shell/desktop_shell.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <exception>
#include <filesystem>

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

}

class GtkShell final : public DesktopShell<gtk::WebWindow> {
public:
    explicit GtkShell(std::vector<std::string> arguments)
        : DesktopShell(std::move(arguments))
    {
    }

protected:
    void post_impl(std::function<void()> task) override;
    void pick_impl(PickKind kind, PickCallback done) override;
    Result<WindowHandle> create_window_impl(const WindowSettings& settings) override;
    Result<void> create_tray_impl(TraySettings settings) override;

private:
    std::string working_folder() const override;
    Result<void> open_desktop() override;
    void run_loop() override { gtk_main(); }
    void quit_loop() override { gtk_main_quit(); }
    void show_run_failure(const std::string& text) override;

    std::string m_user_script;
    Result<std::filesystem::path> m_cache_folder { fail("the desktop is not open") };
    WebKitWebContext* m_web_context { nullptr };
};

std::string GtkShell::working_folder() const
{
    std::error_code error;
    auto folder = std::filesystem::current_path(error);
    return error ? std::string {} : folder.string();
}

// A second start has handed over before this, without touching the display, so it works even where the first
// one's display is not reachable. Of the package fields, the desktop knows the program by its package name and
// shows its product name; it has no place for the version, the authors or the description.
Result<void> GtkShell::open_desktop()
{
    g_set_prgname(m_config->package.package_name.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return fail(no_display_text());
    g_set_application_name(m_config->product_name.c_str());

    // What every window shares: the program's icon, the context that serves its files and keeps the web view's
    // data in the program's own cache folder, the bridge script.
    if (auto icon = default_window_icon_impl()) {
        if (auto pixbuf = gtk::pixbuf_of(*icon))
            gtk_window_set_default_icon(pixbuf->get());
    }
    m_cache_folder = gtk::own_cache_folder(m_config->identifier);
    m_web_context = gtk::new_web_context(m_cache_folder);
    gtk::register_asset_scheme(m_web_context, *m_config);
    m_user_script = bridge_user_script(bridge_global_name, gtk::bridge_channel());
    return {};
}

void GtkShell::show_run_failure(const std::string& text)
{
    gtk::show_failure_window(m_config->product_name, text);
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
    post([kind, done = std::move(done)]() mutable { gtk::show_pick_dialog(kind, std::move(done)); });
}

Result<WindowHandle> GtkShell::create_window_impl(const WindowSettings& settings)
{
    return add_window(settings.label,
        [&] { return gtk::WebWindow::create(settings, m_web_context, app_origin, m_user_script, *this); });
}

Result<void> GtkShell::create_tray_impl(TraySettings settings)
{
    // The panel reads the tray's picture from a file, which lies in the program's cache folder.
    TRY_ASSIGN(folder, m_cache_folder);
    return gtk::show_tray_indicator(*this, settings, m_config->identifier, folder / "tray");
}

std::shared_ptr<Shell> create_gtk_shell(std::vector<std::string> arguments)
{
    return std::make_shared<GtkShell>(std::move(arguments));
}

}
