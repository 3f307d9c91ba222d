#pragma once

#include "config/window_settings.h"
#include "desktops/win32/icon_handle.h"
#include "desktops/win32/web_view.h"
#include "shell/shell.h"
#include "shell/window_owner.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvor::win32 {

// What a window reports to the shell that owns it, on the main thread: besides what every desktop's window
// reports, that its web view failed.
class WindowOwner : public kelvor::WindowOwner {
public:
    // The window's web view could not be made, so the window can never show its page.
    virtual void web_view_failed(const std::string& label, const std::string& reason) = 0;
};

// What every window of the shell shares.
struct WindowSetup {
    const PackagedConfig* config { nullptr }; // Serves the program's files; outlives the windows.
    std::string origin;
    std::string user_script; // Runs in every page before its own scripts.
    HWND taskbar_owner { nullptr }; // A hidden window that owns the windows kept off the taskbar.
};

// One top-level window holding a web view with the program's page. Main thread only.
class WebWindow final : private WebViewOwner {
public:
    // Builds the window from its definition and starts making its web view, which loads the start page from
    // `setup.origin`; the window stays hidden unless the definition says visible.
    [[nodiscard]] static Result<std::unique_ptr<WebWindow>> create(
        const WindowSettings& settings, const WindowSetup& setup, WindowOwner& owner);
    ~WebWindow() override;
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    [[nodiscard]] Result<void> show();
    [[nodiscard]] Result<void> unminimize();
    [[nodiscard]] Result<void> focus();
    [[nodiscard]] Result<void> hide();

    // The address of the page that the view shows now; empty until the view is made.
    std::string page_address() const;
    // Counts the pages the view has shown; an answer for an earlier page must not reach a later one.
    std::uint64_t page_generation() const;
    // Runs `script` in the page, ignoring its result; ignored until the view is made.
    void run_script(const std::string& script);

private:
    WebWindow(const WindowSettings& settings, WindowOwner& owner);
    Result<void> build(const WindowSettings& settings, const WindowSetup& setup);
    void start_web_view(const WindowSetup& setup, std::string start_address);
    Result<void> require_window() const;
    void fit_view();
    // Gives the window the program's icons at the window's scale.
    void set_icons();
    // Shows the view while the window is shown and not minimised, and hides it otherwise.
    void match_view_to_window();
    void page_message(std::string_view text) override;
    void view_lost(const std::string& reason) override;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM, LPARAM);
    std::optional<LRESULT> on_message(HWND window, UINT message, WPARAM, LPARAM);
    std::optional<LRESULT> erase_background(HWND window, HDC context) const;

    std::string m_label;
    WindowOwner& m_owner;
    std::optional<LogicalSize> m_min_inner_size;
    std::optional<LogicalSize> m_max_inner_size;
    bool m_always_on_bottom { false };
    bool m_show_maximized { false }; // A window defined as maximized that has not been shown yet.
    std::optional<RgbColor> m_background; // What the window shows until its view has drawn.
    HWND m_window { nullptr }; // Null once the system has destroyed it.
    UINT m_dpi { USER_DEFAULT_SCREEN_DPI }; // The scale of the monitor that the window is on.
    IconHandle m_large_icon; // The taskbar's and Alt+Tab's picture; null when the program has none.
    IconHandle m_small_icon; // The title bar's.
    std::unique_ptr<WebView> m_view; // Null until the view is made.
    // Tells the view's late answer whether this window is still there to take it.
    std::shared_ptr<WebWindow*> m_alive;
};

}
