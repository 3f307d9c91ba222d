#pragma once

#include "platform/icon_image.h"
#include "util/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvor {

// The side, in pixels, at which an item's icon is asked of the system.
inline constexpr std::uint32_t requested_icon_side = 128;

// Turns pixels of blue, green, red, alpha with premultiplied colours into straight RGBA, in place. A buffer
// whose alpha bytes are all 0 came from a bitmap without transparency and becomes opaque.
void convert_premultiplied_bgra(std::span<std::uint8_t> pixels);

// The icon that the desktop shows for the item at `path` (a program, file or folder), asked at 128 pixels.
// Every failure gives the one sentence for an item without an icon.
[[nodiscard]] Result<IconImage> file_icon_rgba(const std::string& path);

// The icon as compact JSON: "[width,height,[byte,byte,...]]" with no white space.
std::string file_icon_json(const IconImage& image);

}
