#pragma once

#include "platform/icon_image.h"
#include "platform/premultiplied_bgra.h"
#include "util/result.h"

#include <windows.h>

namespace kelvor::platform {

// The pixels of a bitmap whose colours stand to its alpha as `alpha` says, read as straight RGBA rows from the
// top. The bitmap stays the caller's. Fails for a side outside 1 to 512 pixels or a read that copies fewer rows
// than the bitmap has.
[[nodiscard]] Result<IconImage> read_icon_bitmap(HBITMAP bitmap, BitmapAlpha alpha);

// The pixels of an icon, from its colour bitmap, which keeps straight alpha. The icon stays the caller's. Fails
// for a monochrome icon, which has only a mask, and as read_icon_bitmap does.
[[nodiscard]] Result<IconImage> read_icon(HICON icon);

}
