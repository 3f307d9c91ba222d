#include "platform/application_icon.h"

#include "platform/windows/icon_bitmap.h"
#include "platform/windows/owned_icon.h"

#include <windows.h>

#include <utility>

namespace kelvor::platform {
namespace {

// The system's size for large icons, in pixels; 32 where it answers nothing usable.
int system_icon_side(int metric)
{
    const int side = ::GetSystemMetrics(metric);
    return side > 0 ? side : 32;
}

}

std::optional<IconImage> application_icon()
{
    // 1. The icon group's image that suits the system's icon size best, drawn at that size. A program built
    //    without the group has none, which its tray then reports.
    const OwnedIcon icon { static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(application_icon_resource), IMAGE_ICON,
            system_icon_side(SM_CXICON), system_icon_side(SM_CYICON), LR_DEFAULTCOLOR)) };
    if (!icon)
        return std::nullopt;
    // 2. Its pixels; a monochrome icon has none to give.
    auto image = read_icon(icon.get());
    if (!image)
        return std::nullopt;
    return std::move(*image);
}

}
