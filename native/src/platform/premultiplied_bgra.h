#pragma once

#include <cstdint>
#include <span>

namespace kelvor::platform {

// How a bitmap's colours stand to its alpha.
enum class BitmapAlpha {
    Premultiplied, // each colour already multiplied by the alpha, as the shell draws its pictures
    Straight, // colours as they are seen where the pixel is opaque, as icon resources hold them
};

// Turns pixels of blue, green, red, alpha into straight RGBA, in place. A buffer whose alpha bytes are all 0
// came from a bitmap without transparency and becomes opaque.
void convert_bgra(std::span<std::uint8_t> pixels, BitmapAlpha alpha);

// convert_bgra for premultiplied colours.
inline void convert_premultiplied_bgra(std::span<std::uint8_t> pixels)
{
    convert_bgra(pixels, BitmapAlpha::Premultiplied);
}

}
