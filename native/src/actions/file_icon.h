#pragma once

#include "platform/icon_image.h"
#include "util/result.h"

#include <cstdint>
#include <string>

namespace kelvor {

// The side, in pixels, at which an item's icon is asked of the system.
inline constexpr std::uint32_t requested_icon_side = 128;

// The icon that the desktop shows for the item at `path` (a program, file or folder), asked at 128 pixels.
// Every failure gives the one sentence for an item without an icon.
[[nodiscard]] Result<IconImage> file_icon_rgba(const std::string& path);

// The icon as compact JSON: "[width,height,[byte,byte,...]]" with no white space.
std::string file_icon_json(const IconImage& image);

}
