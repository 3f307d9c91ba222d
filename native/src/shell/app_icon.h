#pragma once

#include "platform/icon_image.h"

#include <cstdint>
#include <vector>

namespace kelvor {

// A picture in straight (not premultiplied) RGBA, rows from the top: width * height * 4 bytes.
struct AppIcon {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    std::vector<std::uint8_t> rgba;
};

// The shells' form of a picture that the platform made.
inline AppIcon app_icon_of(const IconImage& image)
{
    return AppIcon { image.width, image.height, image.pixels };
}

}
