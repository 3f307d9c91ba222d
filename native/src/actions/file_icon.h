#pragma once

#include "util/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvor {

// The largest width and height, in pixels, of an item's icon.
inline constexpr std::uint32_t icon_side_limit = 512;
// The side, in pixels, at which an item's icon is asked of the system.
inline constexpr std::uint32_t requested_icon_side = 128;

// An item's icon: `width` and `height` of 1 to 512 pixels and `pixels` of width * height * 4 bytes, the rows
// from the top, each pixel red, green, blue, alpha, the colours not premultiplied by alpha.
struct IconImage {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    std::vector<std::uint8_t> pixels;

    friend bool operator==(const IconImage&, const IconImage&) = default;
};

// Turns pixels of blue, green, red, alpha with premultiplied colours into straight RGBA, in place. A buffer
// whose alpha bytes are all 0 came from a bitmap without transparency and becomes opaque.
void convert_premultiplied_bgra(std::span<std::uint8_t> pixels);

// The icon that the desktop shows for the item at `path` (a program, file or folder), asked at 128 pixels.
// Every failure gives the one sentence for an item without an icon.
[[nodiscard]] Result<IconImage> file_icon_rgba(const std::string& path);

// The icon as compact JSON: "[width,height,[byte,byte,...]]" with no white space.
std::string file_icon_json(const IconImage& image);

}
