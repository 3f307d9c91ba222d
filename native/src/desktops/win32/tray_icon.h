#pragma once

#include "desktops/win32/icon_handle.h"
#include "desktops/win32/message_window.h"
#include "shell/shell.h"

namespace kelvor::win32 {

// Shows the tray icon in the notification area with `icon` (made of the settings' picture by tray_picture), its
// tooltip and its menu; its notifications arrive at `window`, and the handlers run there, on the main thread. The
// icon stays while `window` lives; when the taskbar is made anew (Explorer restarted), the icon is added to it
// again.
[[nodiscard]] Result<void> show_tray_icon(Shell& shell, MessageWindow& window, TraySettings settings, IconHandle icon);

// The tray's icon for `picture` on a display of `dpi` dots per inch. The notification area shows small icons:
// when the picture is the program's own icon (`own`, drawn at the large size), the icon is the program's
// icon group's picture of the small size, drawn for it rather than scaled; any other picture is handed over as
// it is, for the system to scale.
[[nodiscard]] Result<IconHandle> tray_picture(const AppIcon& picture, const std::optional<AppIcon>& own, UINT dpi);

// What a notification of the tray icon means for the program: a click to hand to the tray-event handler,
// the menu to open, or nothing. `notification` is the low word of the notification's lParam.
struct TrayNotice {
    std::optional<TrayEvent> event;
    bool opens_menu { false };
};
TrayNotice tray_notice(UINT notification, bool menu_on_left_click);

// A menu text as the system shows it: "&" marks a keyboard mnemonic there, so the text's own are doubled.
std::wstring menu_text(std::string_view text);

}
