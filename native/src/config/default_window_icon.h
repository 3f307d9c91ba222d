#pragma once

#include <cstddef>
#include <span>

namespace kelvor {

// A picture as straight (not premultiplied) RGBA pixels, four bytes each, rows from the top.
struct WindowIcon {
    int width { 0 };
    int height { 0 };
    std::span<const std::byte> rgba;
};

// The application's picture as the build embedded it, from the packaging icons (generated at build time).
WindowIcon default_window_icon();

}
