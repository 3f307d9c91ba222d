#include "desktops/win32/web_window.h"

#include "platform/system_error.h"
#include "platform/windows/wide_text.h"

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

// Logical pixels in the screen's pixels: the system's scale is its pixels per inch over 96.
int screen_pixels(int logical)
{
    HDC screen = ::GetDC(nullptr);
    int per_inch = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen != nullptr)
        ::ReleaseDC(nullptr, screen);
    return ::MulDiv(logical, per_inch > 0 ? per_inch : 96, 96);
}

// The outer size of a window of `style` whose client area has the inner size.
SIZE outer_size(LogicalSize inner, const WindowStyle& style)
{
    RECT frame { 0, 0, screen_pixels(inner.width), screen_pixels(inner.height) };
    ::AdjustWindowRectEx(&frame, style.style, FALSE, style.extended);
    return SIZE { frame.right - frame.left, frame.bottom - frame.top };
}

RECT primary_monitor_area(bool whole)
{
    MONITORINFO monitor {};
    monitor.cbSize = sizeof(MONITORINFO);
    ::GetMonitorInfoW(::MonitorFromPoint(POINT { 0, 0 }, MONITOR_DEFAULTTOPRIMARY), &monitor);
    return whole ? monitor.rcMonitor : monitor.rcWork;
}

// Where the window goes, its outer frame in the screen's pixels.
struct Placement {
    int x { CW_USEDEFAULT };
    int y { CW_USEDEFAULT };
    int width { 0 };
    int height { 0 };
};

// Over the whole screen, centred in the screen's work area, or where the system places new windows.
Placement placement_of(const WindowSettings& settings, const WindowStyle& style)
{
    if (settings.fullscreen) {
        RECT screen = primary_monitor_area(true);
        return Placement { screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top };
    }
    SIZE size = outer_size(settings.inner_size, style);
    if (!settings.centered)
        return Placement { CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy };
    RECT area = primary_monitor_area(false);
    return Placement { static_cast<int>(area.left + (area.right - area.left - size.cx) / 2),
        static_cast<int>(area.top + (area.bottom - area.top - size.cy) / 2), size.cx, size.cy };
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
    // An owned window gets no button on the taskbar.
    HWND owner = settings.skip_taskbar ? setup.taskbar_owner : nullptr;
    m_window = ::CreateWindowExW(style.extended, window_class_name, platform::to_wide(settings.title).c_str(),
        style.style, placement.x, placement.y, placement.width, placement.height, owner, nullptr,
        ::GetModuleHandleW(nullptr), this);
    if (m_window == nullptr)
        return fail(platform::last_system_error_text("CreateWindowEx", "the window \"" + m_label + "\""));
    // 2. What the title bar and the system menu offer, beyond the frame's style.
    if (!settings.closable)
        ::EnableMenuItem(::GetSystemMenu(m_window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    if (setup.icon != nullptr) {
        ::SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(setup.icon));
        ::SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(setup.icon));
    }
    if (settings.content_protected)
        ::SetWindowDisplayAffinity(m_window, WDA_MONITOR);
    if (settings.always_on_bottom)
        ::SetWindowPos(m_window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return {};
}

void WebWindow::start_web_view(const WindowSetup& setup, std::string start_address)
{
    WebViewSetup view_setup { m_window, setup.config, setup.origin, std::move(start_address), setup.user_script };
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
            SIZE least = outer_size(*m_min_inner_size, style);
            limits->ptMinTrackSize = POINT { least.cx, least.cy };
        }
        if (m_max_inner_size) {
            SIZE most = outer_size(*m_max_inner_size, style);
            limits->ptMaxTrackSize = POINT { most.cx, most.cy };
        }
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
