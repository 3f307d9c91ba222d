#include "desktops/win32/tray_icon.h"

#include "desktops/win32/icon_handle.h"
#include "platform/system_error.h"
#include "platform/windows/wide_text.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <memory>

namespace kelvor::win32 {

namespace {

constexpr UINT tray_message = WM_APP + 1;
constexpr UINT tray_icon_id = 1;

// The tray icon while the process runs: what it was built from and the system's objects made of it.
struct TrayIcon {
    Shell& shell;
    TraySettings settings;
    HWND window { nullptr };
    IconHandle icon;
    HMENU menu { nullptr };
    UINT taskbar_created { 0 };

    ~TrayIcon()
    {
        auto notify = data();
        ::Shell_NotifyIconW(NIM_DELETE, &notify);
        if (menu)
            ::DestroyMenu(menu);
    }

    NOTIFYICONDATAW data() const
    {
        NOTIFYICONDATAW data {};
        data.cbSize = sizeof(NOTIFYICONDATAW);
        data.hWnd = window;
        data.uID = tray_icon_id;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
        data.uCallbackMessage = tray_message;
        data.hIcon = icon.get();
        auto tip = platform::to_wide(settings.tooltip);
        tip.resize(std::min(tip.size(), std::size(data.szTip) - 1));
        std::copy(tip.begin(), tip.end(), data.szTip);
        return data;
    }

    // Adds the icon and asks for the notifications of version 4: a click's own messages, then NIN_SELECT,
    // and WM_CONTEXTMENU for the menu, each with the place where it happened.
    Result<void> add()
    {
        auto notify = data();
        if (!::Shell_NotifyIconW(NIM_ADD, &notify))
            return fail("the tray icon could not be added to the notification area");
        notify.uVersion = NOTIFYICON_VERSION_4;
        if (!::Shell_NotifyIconW(NIM_SETVERSION, &notify))
            return fail("the notification area does not take tray icons of version 4");
        return {};
    }

    void open_menu(POINT at)
    {
        // The menu closes when the user clicks elsewhere only if its window is in the foreground; the empty
        // message afterwards lets a second click on the icon open it again.
        ::SetForegroundWindow(window);
        UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON
            | (::GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
        auto chosen = static_cast<std::size_t>(::TrackPopupMenuEx(menu, flags, at.x, at.y, window, nullptr));
        ::PostMessageW(window, WM_NULL, 0, 0);
        // Item n has the command number n + 1, as 0 means that nothing was chosen.
        if (chosen == 0 || chosen > settings.menu.items.size() || !settings.on_menu_event)
            return;
        settings.on_menu_event(shell, settings.menu.items[chosen - 1].id);
    }

    std::optional<LRESULT> on_message(UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message == taskbar_created && taskbar_created != 0) {
            (void)add(); // A taskbar that takes no icon now will send this again when it is made anew.
            return 0;
        }
        if (message != tray_message || HIWORD(lparam) != tray_icon_id)
            return std::nullopt;
        auto notice = tray_notice(LOWORD(lparam), settings.menu_on_left_click);
        if (notice.event && settings.on_tray_event)
            settings.on_tray_event(shell, *notice.event);
        if (notice.opens_menu)
            open_menu(POINT { GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam) });
        return 0;
    }
};

Result<HMENU> build_menu(const Menu& items)
{
    HMENU menu = ::CreatePopupMenu();
    if (menu == nullptr)
        return fail(platform::last_system_error_text("CreatePopupMenu"));
    UINT_PTR command = 1;
    for (const auto& item : items.items) {
        UINT flags = MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED);
        if (!::AppendMenuW(menu, flags, command++, menu_text(item.text).c_str())) {
            auto error = platform::last_system_error_text("AppendMenu", item.id);
            ::DestroyMenu(menu);
            return fail(error);
        }
    }
    return menu;
}

}

TrayNotice tray_notice(UINT notification, bool menu_on_left_click)
{
    using Kind = TrayEvent::Kind;
    using Button = TrayEvent::MouseButton;
    using State = TrayEvent::ButtonState;
    switch (notification) {
    case WM_LBUTTONDOWN:
        return { TrayEvent { Kind::Click, Button::Left, State::Down }, false };
    case WM_LBUTTONUP:
        return { TrayEvent { Kind::Click, Button::Left, State::Up }, menu_on_left_click };
    case WM_RBUTTONDOWN:
        return { TrayEvent { Kind::Click, Button::Right, State::Down }, false };
    case WM_RBUTTONUP:
        return { TrayEvent { Kind::Click, Button::Right, State::Up }, false };
    case WM_MBUTTONDOWN:
        return { TrayEvent { Kind::Click, Button::Middle, State::Down }, false };
    case WM_MBUTTONUP:
        return { TrayEvent { Kind::Click, Button::Middle, State::Up }, false };
    // The system reports a double click at the second press.
    case WM_LBUTTONDBLCLK:
        return { TrayEvent { Kind::DoubleClick, Button::Left, State::Down }, false };
    case WM_RBUTTONDBLCLK:
        return { TrayEvent { Kind::DoubleClick, Button::Right, State::Down }, false };
    case WM_MBUTTONDBLCLK:
        return { TrayEvent { Kind::DoubleClick, Button::Middle, State::Down }, false };
    // Sent after the right button's release, and for the menu key or Shift+F10 on the icon.
    case WM_CONTEXTMENU:
        return { std::nullopt, true };
    default: // NIN_SELECT, NIN_KEYSELECT, the pointer's moves and the balloon's notices.
        return { std::nullopt, false };
    }
}

std::wstring menu_text(std::string_view text)
{
    std::wstring shown;
    for (wchar_t unit : platform::to_wide(text)) {
        if (unit == L'&')
            shown += L'&';
        shown += unit;
    }
    return shown;
}

Result<IconHandle> tray_picture(const AppIcon& picture, const std::optional<AppIcon>& own, UINT dpi)
{
    const bool is_own
        = own && own->width == picture.width && own->height == picture.height && own->rgba == picture.rgba;
    if (is_own) {
        if (IconHandle drawn = program_icon(icon_side(IconSize::Small, dpi)))
            return drawn;
    }
    return icon_of(picture);
}

Result<void> show_tray_icon(Shell& shell, MessageWindow& window, TraySettings settings, IconHandle icon)
{
    if (settings.menu.items.empty())
        return fail("the tray icon needs a menu");
    // 1. The menu.
    TRY_ASSIGN(menu, build_menu(settings.menu));
    // 2. The icon in the notification area, which stays while the window that receives its notifications
    //    lives: that window's handler holds it.
    std::shared_ptr<TrayIcon> tray(new TrayIcon { shell, std::move(settings), window.handle(), std::move(icon), menu,
        ::RegisterWindowMessageW(L"TaskbarCreated") });
    TRY(tray->add());
    // 3. Its notifications.
    window.add_handler([tray = std::move(tray)](UINT message, WPARAM wparam, LPARAM lparam) {
        return tray->on_message(message, wparam, lparam);
    });
    return {};
}

}
