#pragma once

#include <cstdint>
#include <span>

namespace kelvor::platform {

// Turns pixels of blue, green, red, alpha with premultiplied colours into straight RGBA, in place. A buffer
// whose alpha bytes are all 0 came from a bitmap without transparency and becomes opaque.
void convert_premultiplied_bgra(std::span<std::uint8_t> pixels);

}
