#include "desktops/win32/web_window.h"

#include "platform/system_error.h"
#include "platform/windows/wide_text.h"

#include <shellscalingapi.h>

#include <algorithm>
#include <exception>

namespace kelvor::win32 {

namespace {

constexpr wchar_t window_class_name[] = L"KelvorWindow";

// The window's frame: what its title bar offers and how it may be resized.
struct WindowStyle {
    DWORD style { 0 };
    DWORD extended { 0 };
};

WindowStyle style_of(const WindowSettings& settings)
{
    WindowStyle made;
    if (settings.fullscreen || !settings.decorations)
        made.style = WS_POPUP;
    else
        made.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    if (settings.resizable && !settings.fullscreen)
        made.style |= WS_THICKFRAME;
    if (settings.maximizable && settings.resizable && settings.decorations)
        made.style |= WS_MAXIMIZEBOX;
    if (settings.minimizable && settings.decorations)
        made.style |= WS_MINIMIZEBOX;
    if (settings.always_on_top)
        made.extended |= WS_EX_TOPMOST;
    if (!settings.focusable)
        made.extended |= WS_EX_NOACTIVATE;
    return made;
}

// The monitor's dots per inch, which set its scale: logical pixels are those of 96 dots per inch.
UINT dpi_of(HMONITOR monitor)
{
    UINT x = 0;
    UINT y = 0;
    if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0)
        return ::GetDpiForSystem();
    return x;
}

int device_pixels(int logical, UINT dpi)
{
    return ::MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// The outer size, in the pixels of a monitor of `dpi`, of a window of `style` whose client area has the inner
// size: the frame is the system's at that scale.
SIZE outer_size(LogicalSize inner, const WindowStyle& style, UINT dpi)
{
    RECT frame { 0, 0, device_pixels(inner.width, dpi), device_pixels(inner.height, dpi) };
    ::AdjustWindowRectExForDpi(&frame, style.style, FALSE, style.extended, dpi);
    return SIZE { frame.right - frame.left, frame.bottom - frame.top };
}

// Where the window goes, its outer frame in the monitor's pixels, and that monitor's dots per inch.
struct Placement {
    int x { CW_USEDEFAULT };
    int y { CW_USEDEFAULT };
    int width { 0 };
    int height { 0 };
    UINT dpi { USER_DEFAULT_SCREEN_DPI };
};

// On the primary monitor, in its scale: over the whole of it, centred in its work area, or where the system
// places new windows. A centred window larger than the work area (a small screen at a large scale) is made to fit
// it as far as its least size allows, and its title bar stays on the screen.
Placement placement_of(const WindowSettings& settings, const WindowStyle& style)
{
    MONITORINFO monitor {};
    monitor.cbSize = sizeof(MONITORINFO);
    HMONITOR primary = ::MonitorFromPoint(POINT { 0, 0 }, MONITOR_DEFAULTTOPRIMARY);
    ::GetMonitorInfoW(primary, &monitor);
    const UINT dpi = dpi_of(primary);
    if (settings.fullscreen) {
        const RECT& screen = monitor.rcMonitor;
        return Placement { screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top, dpi };
    }
    SIZE size = outer_size(settings.inner_size, style, dpi);
    if (!settings.centered)
        return Placement { CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy, dpi };
    const RECT& area = monitor.rcWork;
    const LONG width = std::min(size.cx, area.right - area.left);
    const LONG height = std::min(size.cy, area.bottom - area.top);
    return Placement { static_cast<int>(area.left + (area.right - area.left - width) / 2),
        static_cast<int>(area.top + (area.bottom - area.top - height) / 2), static_cast<int>(width),
        static_cast<int>(height), dpi };
}

Result<void> register_window_class(WNDPROC procedure)
{
    WNDCLASSEXW window_class {};
    window_class.cbSize = sizeof(WNDCLASSEXW);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = window_class_name;
    if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail(platform::last_system_error_text("RegisterClassEx", "the window"));
    return {};
}

}

WebWindow::WebWindow(const WindowSettings& settings, WindowOwner& owner)
    : m_label(settings.label)
    , m_owner(owner)
    , m_min_inner_size(settings.min_inner_size)
    , m_max_inner_size(settings.max_inner_size)
    , m_always_on_bottom(settings.always_on_bottom)
    , m_show_maximized(settings.maximized && !settings.fullscreen)
    , m_background(settings.background)
    , m_alive(std::make_shared<WebWindow*>(this))
{
}

Result<std::unique_ptr<WebWindow>> WebWindow::create(
    const WindowSettings& settings, const WindowSetup& setup, WindowOwner& owner)
{
    if (settings.label.empty())
        return fail("a window needs a label");
    std::unique_ptr<WebWindow> window(new WebWindow(settings, owner));
    TRY(window->build(settings, setup));
    window->start_web_view(setup, setup.origin + "/" + settings.start_page);
    if (settings.visible) {
        if (settings.focus_when_created && settings.focusable)
            (void)window->show(); // The window was just made, so it can be shown.
        else
            ::ShowWindow(window->m_window, SW_SHOWNOACTIVATE);
    }
    return window;
}

// Fields of the window's definition that this desktop cannot honour, and why:
// - created_by_shell_at_start: the shell never makes windows by itself; the setup hook creates each one
//   (the packaged configuration says false).
// - shell_takes_file_drops: the shell takes no drops itself (it never asks for dropped files), so only false
//   is honoured (the packaged configuration's value).
// - shadow: the system draws the shadow of every framed window and of no other; there is no switch for it.
// - on_all_workspaces: Windows offers programs no way to pin a window to every virtual desktop.
// - transparent: the page's background is the web view's to draw, and web_view.h carries no colour for it.
// - zoom_hotkeys, private_browsing, javascript: settings of the web view, which makes them itself as the
//   program needs them; web_view.h does not carry them.
Result<void> WebWindow::build(const WindowSettings& settings, const WindowSetup& setup)
{
    // 1. The frame.
    TRY(register_window_class(procedure));
    auto style = style_of(settings);
    auto placement = placement_of(settings, style);
    m_dpi = placement.dpi; // The frame's limits are asked for while the window is made.
    // An owned window gets no button on the taskbar.
    HWND owner = settings.skip_taskbar ? setup.taskbar_owner : nullptr;
    m_window = ::CreateWindowExW(style.extended, window_class_name, platform::to_wide(settings.title).c_str(),
        style.style, placement.x, placement.y, placement.width, placement.height, owner, nullptr,
        ::GetModuleHandleW(nullptr), this);
    if (m_window == nullptr)
        return fail(platform::last_system_error_text("CreateWindowEx", "the window \"" + m_label + "\""));
    if (UINT dpi = ::GetDpiForWindow(m_window); dpi != 0)
        m_dpi = dpi;
    // 2. What the title bar and the system menu offer, beyond the frame's style.
    if (!settings.closable)
        ::EnableMenuItem(::GetSystemMenu(m_window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    set_icons();
    if (settings.content_protected)
        ::SetWindowDisplayAffinity(m_window, WDA_MONITOR);
    if (settings.always_on_bottom)
        ::SetWindowPos(m_window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return {};
}

void WebWindow::start_web_view(const WindowSetup& setup, std::string start_address)
{
    WebViewSetup view_setup { m_window, setup.config, setup.origin, std::move(start_address), setup.user_script,
        m_background };
    std::weak_ptr<WebWindow*> alive = m_alive;
    create_web_view(std::move(view_setup), *this, [alive](Result<std::unique_ptr<WebView>> view) {
        auto window = alive.lock();
        if (!window || (*window)->m_window == nullptr)
            return;
        if (!view)
            return (*window)->m_owner.web_view_failed((*window)->m_label, view.error());
        auto& self = **window;
        self.m_view = std::move(*view);
        self.fit_view();
        self.match_view_to_window();
        // The window took the keyboard focus when it was shown, before there was a view to pass it on to.
        if (::GetFocus() == self.m_window)
            self.m_view->focus();
    });
}

WebWindow::~WebWindow()
{
    m_alive.reset();
    m_view.reset();
    if (m_window == nullptr)
        return;
    ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    ::DestroyWindow(m_window);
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
    // A window shown for the first time comes up maximized when its definition says so.
    ::ShowWindow(m_window, std::exchange(m_show_maximized, false) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return {};
}

Result<void> WebWindow::unminimize()
{
    TRY(require_window());
    if (::IsIconic(m_window))
        ::ShowWindow(m_window, SW_RESTORE);
    return {};
}

Result<void> WebWindow::focus()
{
    TRY(require_window());
    if (!::IsWindowVisible(m_window))
        return fail("the window \"" + m_label + "\" is hidden");
    // The system lets a program take the foreground only just after the user's input reached it (a click on
    // the tray icon) or when the program in the foreground allows it (a second start does).
    if (!::SetForegroundWindow(m_window))
        return fail("the system kept the window \"" + m_label + "\" out of the foreground");
    if (m_view)
        m_view->focus();
    return {};
}

Result<void> WebWindow::hide()
{
    TRY(require_window());
    ::ShowWindow(m_window, SW_HIDE);
    return {};
}

std::string WebWindow::page_address() const
{
    return m_view ? m_view->page_address() : std::string {};
}

std::uint64_t WebWindow::page_generation() const
{
    return m_view ? m_view->page_generation() : 0;
}

void WebWindow::run_script(const std::string& script)
{
    if (m_view)
        m_view->run_script(script);
}

void WebWindow::page_message(std::string_view text)
{
    m_owner.page_message(m_label, text);
}

void WebWindow::view_lost(const std::string& reason)
{
    m_owner.web_view_failed(m_label, reason);
}

void WebWindow::match_view_to_window()
{
    if (m_view && m_window != nullptr)
        m_view->set_visible(::IsWindowVisible(m_window) && !::IsIconic(m_window));
}

void WebWindow::fit_view()
{
    RECT client {};
    if (m_view && m_window != nullptr && ::GetClientRect(m_window, &client))
        m_view->set_bounds(client);
}

void WebWindow::set_icons()
{
    // The program's own pictures of the two sizes at the window's scale; the window keeps them while it shows
    // them, so the old ones go only once the new ones are set.
    IconHandle large_icon = program_icon(icon_side(IconSize::Large, m_dpi));
    IconHandle small_icon = program_icon(icon_side(IconSize::Small, m_dpi));
    ::SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large_icon.get()));
    ::SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon.get()));
    m_large_icon = std::move(large_icon);
    m_small_icon = std::move(small_icon);
}

LRESULT CALLBACK WebWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WebWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return ::DefWindowProcW(window, message, wparam, lparam);
    // Nothing may be thrown through the system's code: a throw here is a fault of ours with nobody to tell,
    // so it ends the program through the fatal-error routine.
    try {
        if (auto result = self->on_message(window, message, wparam, lparam))
            return *result;
    } catch (...) {
        std::terminate();
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Until the view has been made, and where it has not drawn yet, the window shows the page's background
// rather than the system's white.
std::optional<LRESULT> WebWindow::erase_background(HWND window, HDC context) const
{
    if (!m_background)
        return std::nullopt;
    RECT area {};
    ::GetClientRect(window, &area);
    HBRUSH brush = ::CreateSolidBrush(RGB(m_background->red, m_background->green, m_background->blue));
    if (brush == nullptr)
        return std::nullopt;
    ::FillRect(context, &area, brush);
    ::DeleteObject(brush);
    return 1; // Erased.
}

// `window` is this window's own: messages come before CreateWindowEx has answered it.
std::optional<LRESULT> WebWindow::on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CLOSE: {
        auto event = m_owner.window_event(m_label, WindowEvent::Kind::CloseRequested);
        if (!event.close_prevented())
            ::DestroyWindow(window);
        return 0;
    }
    case WM_DESTROY:
        m_view.reset();
        m_window = nullptr;
        m_owner.window_destroyed(m_label);
        return 0;
    case WM_ERASEBKGND:
        return erase_background(window, reinterpret_cast<HDC>(wparam));
    case WM_SIZE:
        fit_view();
        if (m_view)
            m_view->set_visible(wparam != SIZE_MINIMIZED && ::IsWindowVisible(window));
        return 0;
    case WM_SHOWWINDOW:
        // Sent before the window's visibility changes, so the message says what it becomes.
        if (m_view)
            m_view->set_visible(wparam != FALSE && !::IsIconic(window));
        return std::nullopt;
    case WM_MOVE:
    case WM_MOVING:
        if (m_view)
            m_view->parent_moved();
        return std::nullopt;
    case WM_SETFOCUS:
        if (m_view)
            m_view->focus();
        return 0;
    case WM_GETMINMAXINFO: {
        // The limits are the page's area; the frame around it comes on top.
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        WindowStyle style { static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)),
            static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)) };
        if (m_min_inner_size) {
            SIZE least = outer_size(*m_min_inner_size, style, m_dpi);
            limits->ptMinTrackSize = POINT { least.cx, least.cy };
        }
        if (m_max_inner_size) {
            SIZE most = outer_size(*m_max_inner_size, style, m_dpi);
            limits->ptMaxTrackSize = POINT { most.cx, most.cy };
        }
        return 0;
    }
    case WM_DPICHANGED: {
        // The window moved to a monitor of another scale (or the monitor's scale changed): the system suggests
        // its frame there, of the same logical size. The view follows in its new bounds, even when the frame
        // keeps its size in pixels and no WM_SIZE comes.
        m_dpi = LOWORD(wparam);
        set_icons();
        const auto& suggested = *reinterpret_cast<const RECT*>(lparam);
        ::SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
            suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        fit_view();
        return 0;
    }
    case WM_WINDOWPOSCHANGING:
        // The system raises a window whenever it is activated; one kept at the bottom goes back at once.
        if (m_always_on_bottom)
            reinterpret_cast<WINDOWPOS*>(lparam)->hwndInsertAfter = HWND_BOTTOM;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

}
