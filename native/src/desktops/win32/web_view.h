#pragma once

#include "config/packaged_config.h"
#include "util/result.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvor::win32 {

// What a web view reports to the window that holds it, on the window's (main) thread.
class WebViewOwner {
public:
    virtual ~WebViewOwner() = default;
    // A message that the page's bridge script posted; the text lives only as long as the call.
    virtual void page_message(std::string_view text) = 0;
    // The view was lost and could not be made anew, so the window can no longer show its page.
    virtual void view_lost(const std::string& reason) = 0;
};

// The editor's page inside a top-level window. Main thread only.
class WebView {
public:
    virtual ~WebView() = default;
    // Fits the view into the parent window's client area.
    virtual void set_bounds(const RECT& bounds) = 0;
    // Gives the page the keyboard focus.
    virtual void focus() = 0;
    // Shows or hides the view with its window: a hidden view neither draws nor runs its page's timers at
    // full speed.
    virtual void set_visible(bool visible) = 0;
    // The parent window has moved on the screen: what the view places by screen position (its drop-down
    // lists) follows.
    virtual void parent_moved() = 0;
    // The address of the page that the view shows now.
    virtual std::string page_address() const = 0;
    // Counts the pages the view has shown; an answer for an earlier page must not reach a later one.
    virtual std::uint64_t page_generation() const = 0;
    // Runs `script` in the page, ignoring its result.
    virtual void run_script(const std::string& script) = 0;
};

// What a new web view shows and how its page reaches the core.
struct WebViewSetup {
    HWND parent { nullptr };
    // The program's files: served from the configuration's asset table under `origin`, with the content
    // security policy on every HTML file. Must outlive the view.
    const PackagedConfig* config { nullptr };
    std::string origin;
    std::string start_address;
    // Runs in every page before the page's own scripts (the bridge).
    std::string user_script;
    // What the view shows where its page has not drawn yet; none leaves the runtime's white.
    std::optional<RgbColor> background;
};

// The page's script expression for its message channel to the core (`postMessage(text)`), which the
// bridge script is built with.
std::string web_view_channel();

// Checks, before any window is made, that a web view can be made at all on this computer; the error names
// what is missing and where to get it.
[[nodiscard]] Result<void> check_web_view_available();

// Makes a web view in `setup.parent`. Making one is asynchronous: `ready` is called once on the main
// thread, with the view or the reason there is none.
using WebViewReady = std::function<void(Result<std::unique_ptr<WebView>>)>;
void create_web_view(WebViewSetup setup, WebViewOwner& owner, WebViewReady ready);

}
