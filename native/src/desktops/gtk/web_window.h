#pragma once

#include "config/window_settings.h"
#include "shell/shell.h"
#include "shell/window_owner.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kelvor::gtk {

// The WebKit script message handler through which the page's script reaches the core.
inline constexpr std::string_view bridge_handler_name = "kelvor";

// The page's expression for that handler: the bridge script's channel to the core.
inline std::string bridge_channel()
{
    return "window.webkit.messageHandlers." + std::string(bridge_handler_name);
}

// One top-level window holding a web view with the program's page. Main thread only.
class WebWindow {
public:
    // Builds the window from its definition and starts loading its start page from `origin`; the window
    // stays hidden unless the definition says visible. `user_script` runs before the page's own scripts.
    [[nodiscard]] static Result<std::unique_ptr<WebWindow>> create(const WindowSettings& settings,
        WebKitWebContext* context, std::string_view origin, const std::string& user_script, WindowOwner& owner);
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    const std::string& label() const { return m_label; }
    [[nodiscard]] Result<void> show();
    [[nodiscard]] Result<void> unminimize();
    [[nodiscard]] Result<void> focus();
    [[nodiscard]] Result<void> hide();

    // The address of the page that the view shows now.
    std::string page_address() const;
    // Counts the pages the view has shown; an answer for an earlier page must not reach a later one.
    std::uint64_t page_generation() const { return m_page_generation; }
    // Runs `script` in the page, ignoring its result.
    void run_script(const std::string& script);

private:
    WebWindow(std::string label, std::string origin, WindowOwner& owner);
    void build(const WindowSettings& settings, WebKitWebContext* context, const std::string& user_script);
    Result<void> require_window() const;

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
    static gboolean on_touch(GtkWidget*, GdkEvent* event, gpointer self);
    static gboolean on_touchpad_pinch(GtkWidget*, GdkEvent* event, gpointer);

    std::string m_label;
    std::string m_origin;
    std::string m_start_address;
    WindowOwner& m_owner;
    GtkWidget* m_window { nullptr }; // Null once GTK has destroyed it.
    WebKitWebView* m_view { nullptr };
    std::uint64_t m_page_generation { 0 };
    static constexpr int max_reloads = 3;
    int m_reloads { 0 };
    // The touch that the page follows; the view never sees a second finger, which would zoom the page.
    GdkEventSequence* m_touch { nullptr };
};

}
