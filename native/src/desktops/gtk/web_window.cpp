#include "desktops/gtk/web_window.h"

#include "config/own_address.h"
#include "platform/linux/gobject_ptr.h"
#include "shell/bridge_protocol.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <exception>
#include <string>

namespace kelvor::gtk {

namespace {

// Signal handlers are called from C: nothing may be thrown through them. A throw here is a fault of
// ours with nobody to report it to, so it ends the program through the fatal-error routine.
template <typename Body> auto guarded(Body body) noexcept
{
    try {
        return body();
    } catch (...) {
        std::terminate();
    }
}

// The X server's clock as the time of the user's request. Window managers refuse to hand the focus
// to a window that asks with an older time than the user's last input, which would leave a window
// brought forward from the tray or by a second start behind the active one.
guint32 present_time(GtkWidget* window)
{
#ifdef GDK_WINDOWING_X11
    GdkWindow* surface = gtk_widget_get_window(window);
    if (surface != nullptr && GDK_IS_X11_WINDOW(surface))
        return gdk_x11_get_server_time(surface);
#endif
    return GDK_CURRENT_TIME;
}

void apply_size_limits(GtkWindow* window, GtkWidget* view, const WindowSettings& settings)
{
    // The minimum applies to the page's area, as the window's decorations are not ours to count.
    if (settings.min_inner_size)
        gtk_widget_set_size_request(view, settings.min_inner_size->width, settings.min_inner_size->height);
    if (settings.max_inner_size) {
        GdkGeometry geometry {};
        geometry.max_width = settings.max_inner_size->width;
        geometry.max_height = settings.max_inner_size->height;
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MAX_SIZE);
    }
}

// Fields of the window's definition that this desktop cannot honour, and why:
// - created_by_shell_at_start: the shell never makes windows by itself; the setup hook creates each one
//   (the packaged configuration says false).
// - shell_takes_file_drops: the web view hands drops to the page and this shell takes none itself, so only
//   false is honoured (the packaged configuration's value).
// - maximizable, minimizable: GTK 3 has no switch for a window's maximise and minimise buttons; the window
//   manager draws them.
// - shadow: the window manager or the theme draws the shadow; GTK 3 offers no switch for it.
// - content_protected: X11 lets every client read the screen, so no window can be kept out of captures.
// - zoom_hotkeys: WebKitGTK has no zoom keys of its own, so only false is honoured.
void apply_window_settings(GtkWindow* window, const WindowSettings& settings)
{
    gtk_window_set_title(window, settings.title.c_str());
    gtk_window_set_default_size(window, settings.inner_size.width, settings.inner_size.height);
    if (settings.centered)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window, settings.resizable);
    gtk_window_set_deletable(window, settings.closable);
    gtk_window_set_decorated(window, settings.decorations);
    gtk_window_set_focus_on_map(window, settings.focus_when_created);
    gtk_window_set_accept_focus(window, settings.focusable);
    gtk_window_set_keep_above(window, settings.always_on_top);
    gtk_window_set_keep_below(window, settings.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
    if (settings.on_all_workspaces)
        gtk_window_stick(window);
    if (settings.maximized)
        gtk_window_maximize(window);
    if (settings.fullscreen)
        gtk_window_fullscreen(window);
}

void apply_view_settings(WebKitWebView* view, const WindowSettings& settings)
{
    WebKitSettings* web = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(web, settings.javascript);
    webkit_settings_set_enable_developer_extras(web, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(web, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(web, FALSE);
}

// The page's background from the window's first paint: the view draws nothing at all until its page
// process has rendered a first frame, which can take seconds, and the window shows the theme's light
// background meanwhile. Both the view and the window around it get the colour.
void apply_background(GtkWidget* window, WebKitWebView* view, const WindowSettings& settings)
{
    if (!settings.background)
        return;
    const auto& colour = *settings.background;
    const GdkRGBA rgba { colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0 };
    webkit_web_view_set_background_color(view, &rgba);
    const platform::GObjectPtr<GtkCssProvider> provider { gtk_css_provider_new() };
    const std::string css = "window { background-color: rgb(" + std::to_string(colour.red) + ","
        + std::to_string(colour.green) + "," + std::to_string(colour.blue) + "); }";
    // A rule of our own cannot fail to parse; should it all the same, the window keeps the theme's colour.
    (void)gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider.get()),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}

WebWindow::WebWindow(std::string label, std::string origin, WindowOwner& owner)
    : m_label(std::move(label))
    , m_origin(std::move(origin))
    , m_owner(owner)
{
}

Result<std::unique_ptr<WebWindow>> WebWindow::create(const WindowSettings& settings, WebKitWebContext* context,
    std::string_view origin, const std::string& user_script, WindowOwner& owner)
{
    if (settings.label.empty())
        return fail("a window needs a label");
    std::unique_ptr<WebWindow> window(new WebWindow(settings.label, std::string(origin), owner));
    window->m_start_address = std::string(origin) + "/" + settings.start_page;
    window->build(settings, context, user_script);
    if (window->m_window == nullptr || window->m_view == nullptr)
        return fail("the window \"" + settings.label + "\" could not be made");
    webkit_web_view_load_uri(window->m_view, window->m_start_address.c_str());
    if (settings.visible)
        gtk_widget_show(window->m_window);
    return window;
}

void WebWindow::build(const WindowSettings& settings, WebKitWebContext* context, const std::string& user_script)
{
    // 1. The bridge: its script runs in the top frame before the page's scripts, and its messages come in
    //    through a handler of this window's own, so that each call names the window it came from.
    const platform::GObjectPtr<WebKitUserContentManager> owned_content { webkit_user_content_manager_new() };
    auto* content = owned_content.get();
    WebKitUserScript* script = webkit_user_script_new(user_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    std::string signal = "script-message-received::" + std::string(bridge_handler_name);
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler(content, std::string(bridge_handler_name).c_str());

    // 2. The view, in the context that serves the program's files.
    m_view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    apply_view_settings(m_view, settings);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    // A desktop program's window offers none of a browser's own controls: no context menu (Back, Reload,
    // Save as, Print) and no pinch zoom. The page still gets its own contextmenu and touch events. WebKitGTK
    // binds no reload, print or find keys of its own, so the page has all keys to itself (the shortcut
    // recorder needs them).
    g_signal_connect(m_view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(m_view, "touch-event", G_CALLBACK(on_touch), this);
    g_signal_connect(m_view, "event", G_CALLBACK(on_touchpad_pinch), nullptr);

    // 3. The window around it.
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    apply_window_settings(GTK_WINDOW(m_window), settings);
    apply_size_limits(GTK_WINDOW(m_window), GTK_WIDGET(m_view), settings);
    apply_background(m_window, m_view, settings);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    gtk_widget_show(GTK_WIDGET(m_view));
    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
}

WebWindow::~WebWindow()
{
    if (m_window == nullptr)
        return;
    g_signal_handlers_disconnect_by_data(m_window, this);
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(m_view), this);
    gtk_widget_destroy(m_window);
}

Result<void> WebWindow::require_window() const
{
    if (m_window == nullptr)
        return fail("the window \"" + m_label + "\" is gone");
    return {};
}

Result<void> WebWindow::show()
{
    TRY(require_window());
    gtk_widget_show(m_window);
    return {};
}

Result<void> WebWindow::unminimize()
{
    TRY(require_window());
    gtk_window_deiconify(GTK_WINDOW(m_window));
    return {};
}

Result<void> WebWindow::focus()
{
    TRY(require_window());
    if (!gtk_widget_get_visible(m_window))
        return fail("the window \"" + m_label + "\" is hidden");
    gtk_window_present_with_time(GTK_WINDOW(m_window), present_time(m_window));
    gtk_widget_grab_focus(GTK_WIDGET(m_view));
    return {};
}

Result<void> WebWindow::hide()
{
    TRY(require_window());
    gtk_widget_hide(m_window);
    return {};
}

std::string WebWindow::page_address() const
{
    const char* address = m_view != nullptr ? webkit_web_view_get_uri(m_view) : nullptr;
    return address != nullptr ? address : "";
}

void WebWindow::run_script(const std::string& script)
{
    if (m_view == nullptr)
        return;
    webkit_web_view_evaluate_javascript(
        m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self)
{
    return guarded([&]() -> gboolean {
        auto& window = *static_cast<WebWindow*>(self);
        auto event = window.m_owner.window_event(window.m_label, WindowEvent::Kind::CloseRequested);
        return event.close_prevented() ? TRUE : FALSE;
    });
}

void WebWindow::on_destroy(GtkWidget*, gpointer self)
{
    guarded([&] {
        auto& window = *static_cast<WebWindow*>(self);
        window.m_window = nullptr;
        window.m_view = nullptr;
        window.m_owner.window_destroyed(window.m_label);
    });
}

void WebWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    guarded([&] {
        auto& window = *static_cast<WebWindow*>(self);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        // The page's script posts one JSON text per call; anything else is no call of ours. The text is
        // read in the buffer that the engine writes its UTF-8 form into, with no copy of our own: a save
        // carries tens of megabytes.
        if (value == nullptr || !jsc_value_is_string(value))
            return;
        std::unique_ptr<GBytes, decltype(&g_bytes_unref)> text(jsc_value_to_string_as_bytes(value), g_bytes_unref);
        gsize size = 0;
        const void* bytes = text ? g_bytes_get_data(text.get(), &size) : nullptr;
        window.m_owner.page_message(
            window.m_label, bytes != nullptr ? std::string_view(static_cast<const char*>(bytes), size) : "");
    });
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self)
{
    if (event == WEBKIT_LOAD_COMMITTED)
        ++static_cast<WebWindow*>(self)->m_page_generation;
}

gboolean WebWindow::on_decide_policy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self)
{
    return guarded([&]() -> gboolean {
        auto& window = *static_cast<WebWindow*>(self);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* address = webkit_uri_request_get_uri(request);
        if (address != nullptr && is_own_address(address, window.m_origin))
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    });
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    // The editor opens no windows of its own; web pages open through the opener, outside the program.
    return nullptr;
}

void WebWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self)
{
    // The page's process ended under it (a crash, or the system reclaiming memory): load the page anew
    // rather than leave a blank window, but give up on a page that keeps ending its process.
    auto& window = *static_cast<WebWindow*>(self);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || window.m_reloads >= max_reloads)
        return;
    ++window.m_reloads;
    webkit_web_view_load_uri(view, window.m_start_address.c_str());
}

gboolean WebWindow::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    return TRUE; // Handled: no menu is shown.
}

gboolean WebWindow::on_touch(GtkWidget*, GdkEvent* event, gpointer self)
{
    // The view zooms the page when two fingers pinch, and has no switch to turn that off: only the first
    // finger's touch reaches it, until that finger is lifted.
    auto& window = *static_cast<WebWindow*>(self);
    GdkEventSequence* touch = gdk_event_get_event_sequence(event);
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type == GDK_TOUCH_BEGIN && window.m_touch == nullptr)
        window.m_touch = touch;
    if (touch != window.m_touch)
        return TRUE;
    if (type == GDK_TOUCH_END || type == GDK_TOUCH_CANCEL)
        window.m_touch = nullptr;
    return FALSE;
}

gboolean WebWindow::on_touchpad_pinch(GtkWidget*, GdkEvent* event, gpointer)
{
    return gdk_event_get_event_type(event) == GDK_TOUCHPAD_PINCH ? TRUE : FALSE;
}

}
