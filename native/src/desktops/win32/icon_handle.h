#pragma once

#include "platform/windows/owned_icon.h"
#include "shell/app_icon.h"
#include "util/result.h"

#include <windows.h>

namespace kelvor::win32 {

using IconHandle = platform::OwnedIcon;

// The picture as an icon of the system's; fails when the sizes and the pixels do not agree.
[[nodiscard]] Result<IconHandle> icon_of(const AppIcon& picture);

// The system's two sizes of icons: large (Alt+Tab, the taskbar) and small (the title bar, the tray).
enum class IconSize { Large, Small };

// The side in pixels of the system's icons of `size` on a display of `dpi` dots per inch.
int icon_side(IconSize size, UINT dpi);

// The program's own icon (its icon group), `side` pixels square, drawn from the group's picture of that size
// where it has one; null when the program carries no icon group.
IconHandle program_icon(int side);

}
