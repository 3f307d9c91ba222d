#pragma once

#include "platform/icon_image.h"
#include "util/result.h"

#include <windows.h>

namespace kelvor::platform {

// The pixels of a bitmap as the shell draws icons (colours premultiplied by alpha), read as straight RGBA
// rows from the top. The bitmap stays the caller's. Fails for a side outside 1 to 512 pixels or a read that
// copies fewer rows than the bitmap has.
[[nodiscard]] Result<IconImage> read_icon_bitmap(HBITMAP bitmap);

}
