#pragma once

#include "shell/app_icon.h"
#include "util/result.h"

#include <windows.h>

#include <memory>
#include <type_traits>

namespace kelvor::win32 {

struct IconDeleter {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// The picture as an icon of the system's; fails when the sizes and the pixels do not agree.
[[nodiscard]] Result<IconHandle> icon_of(const AppIcon& picture);

}
