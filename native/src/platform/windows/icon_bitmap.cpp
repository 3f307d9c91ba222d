#include "platform/windows/icon_bitmap.h"

#include "platform/system_error.h"
#include "platform/windows/owned_bitmap.h"

#include <cstdlib>
#include <string>

namespace kelvor::platform {
namespace {

// Asks for 32 bits a pixel whatever the bitmap holds, and a negative height, which puts the top row first.
BITMAPINFO top_down_32_bit(LONG width, LONG height)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}

Result<IconImage> read_icon_bitmap(HBITMAP bitmap, BitmapAlpha alpha)
{
    // 1. The size; a bitmap stored from the bottom up has a negative height.
    BITMAP shape {};
    if (::GetObjectW(bitmap, sizeof shape, &shape) == 0)
        return fail("GetObjectW: the handle is no bitmap");
    const LONG width = shape.bmWidth;
    const LONG height = std::labs(shape.bmHeight);
    if (width < 1 || height < 1 || width > LONG { icon_side_limit } || height > LONG { icon_side_limit })
        return fail("the bitmap is " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    // 2. Its bits, converted by the screen's device context into blue, green, red, alpha.
    IconImage image { static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {} };
    image.pixels.assign(std::size_t(width) * height * 4, 0);
    auto info = top_down_32_bit(width, height);
    HDC screen = ::GetDC(nullptr);
    if (screen == nullptr)
        return fail("GetDC: no device context for the screen");
    const int rows
        = ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), image.pixels.data(), &info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    if (rows != height)
        return fail("GetDIBits copied " + std::to_string(rows) + " of " + std::to_string(height) + " rows");
    // 3. Into the program's straight RGBA.
    convert_bgra(image.pixels, alpha);
    return image;
}

Result<IconImage> read_icon(HICON icon)
{
    ICONINFO parts {};
    if (!::GetIconInfo(icon, &parts))
        return fail(last_system_error_text("GetIconInfo"));
    // Both bitmaps are copies made for the caller.
    const OwnedBitmap mask { parts.hbmMask };
    const OwnedBitmap colour { parts.hbmColor };
    if (colour.get() == nullptr)
        return fail("the icon is monochrome: it has no colour bitmap");
    return read_icon_bitmap(colour.get(), BitmapAlpha::Straight);
}

}
