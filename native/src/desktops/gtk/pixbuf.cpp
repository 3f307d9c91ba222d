/*
 * Turns an icon's packed RGBA bytes into a pixbuf of its own: the sizes are checked against the
 * byte count first, then each row is copied into the pixbuf's layout.
 */
#include "desktops/gtk/pixbuf.h"

#include <cstring>

namespace kelvor::gtk {

Result<Pixbuf> pixbuf_of(const AppIcon& icon)
{
    // A 16 by 16 icon needs exactly 1024 bytes; the 4096 limit keeps the casts to int below in
    // range.
    if (icon.width == 0 || icon.height == 0 || icon.width > 4096 || icon.height > 4096
        || icon.rgba.size() != std::size_t { icon.width } * icon.height * 4)
        return fail("the icon's pixels do not match its size");
    Pixbuf pixbuf(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height)));
    if (!pixbuf)
        return fail("no memory for the icon");
    // A pixbuf's rows may be padded beyond width * 4 bytes, so they are copied one by one.
    int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
    std::size_t row_bytes = std::size_t { icon.width } * 4;
    for (std::uint32_t row = 0; row < icon.height; ++row)
        std::memcpy(pixels + std::size_t(row) * stride, icon.rgba.data() + row * row_bytes, row_bytes);
    return pixbuf;
}

}
