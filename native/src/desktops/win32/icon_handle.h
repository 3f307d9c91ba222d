#pragma once

#include "platform/windows/owned_icon.h"
#include "shell/app_icon.h"
#include "util/result.h"

#include <windows.h>

namespace kelvor::win32 {

using IconHandle = platform::OwnedIcon;

// The picture as an icon of the system's; fails when the sizes and the pixels do not agree.
[[nodiscard]] Result<IconHandle> icon_of(const AppIcon& picture);

}
