#include "platform/premultiplied_bgra.h"

#include <algorithm>
#include <utility>

namespace kelvor::platform {

void convert_bgra(std::span<std::uint8_t> pixels, BitmapAlpha alpha_kind)
{
    const std::size_t count = pixels.size() / 4;
    bool any_alpha = false;
    for (std::size_t pixel = 0; pixel < count; ++pixel)
        any_alpha = any_alpha || pixels[pixel * 4 + 3] != 0;
    for (std::size_t pixel = 0; pixel < count; ++pixel) {
        auto colour = pixels.subspan(pixel * 4, 4);
        std::swap(colour[0], colour[2]);
        // A bitmap without transparency leaves every alpha at 0; it is meant to be seen, not invisible.
        if (!any_alpha) {
            colour[3] = 255;
            continue;
        }
        const unsigned alpha = colour[3];
        if (alpha_kind == BitmapAlpha::Straight || alpha == 0 || alpha == 255)
            continue;
        for (std::size_t channel = 0; channel < 3; ++channel)
            colour[channel] = static_cast<std::uint8_t>(std::min(255u, colour[channel] * 255u / alpha));
    }
}

}
