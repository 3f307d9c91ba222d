#pragma once

#include <cstdint>
#include <vector>

namespace kelvor {

// The largest width and height, in pixels, of an item's icon.
inline constexpr std::uint32_t icon_side_limit = 512;

// An item's icon: `width` and `height` of 1 to 512 pixels and `pixels` of width * height * 4 bytes, the rows
// from the top, each pixel red, green, blue, alpha, the colours not premultiplied by alpha.
struct IconImage {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    std::vector<std::uint8_t> pixels;

    friend bool operator==(const IconImage&, const IconImage&) = default;
};

}
