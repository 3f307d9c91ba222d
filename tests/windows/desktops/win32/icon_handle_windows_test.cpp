/*
 * Checks icon_of, which builds an icon from an AppIcon's RGBA bytes. One test reads the icon's
 * colour bitmap back through GDI; the other feeds it byte counts that do not match width times
 * height times four.
 */
#include "desktops/win32/icon_handle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kelvor::win32 {
namespace {

// The icon's colour pixels as the system reads them back: blue, green, red, alpha, rows from the top.
std::vector<std::uint8_t> colour_pixels(HICON icon, int width, int height)
{
    ICONINFO info {};
    if (!::GetIconInfo(icon, &info))
        return {};
    BITMAPINFO format {};
    format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    format.bmiHeader.biWidth = width;
    // A negative height asks for top-down rows, so the first row read is the picture's first row,
    // as in AppIcon.
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    HDC screen = ::GetDC(nullptr);
    int rows = ::GetDIBits(screen, info.hbmColor, 0, height, pixels.data(), &format, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    return rows == height ? pixels : std::vector<std::uint8_t> {};
}

TEST(IconOf, KeepsEachPixelsColourAndAlphaInPlace)
{
    // Two by two, every channel different, so that a swap of channels or of rows shows.
    AppIcon picture { 2, 2,
        { 0x10, 0x20, 0x30, 0xff, 0x40, 0x50, 0x60, 0x80, //
            0x70, 0x80, 0x90, 0x00, 0xa0, 0xb0, 0xc0, 0x40 } };
    auto icon = icon_of(picture);
    ASSERT_TRUE(icon) << icon.error();
    // Each pixel's red and blue trade places, since the bitmap stores blue first; for example
    // 0x10, 0x20, 0x30 reads back as 0x30, 0x20, 0x10, with alpha unchanged.
    const std::vector<std::uint8_t> expected { 0x30, 0x20, 0x10, 0xff, 0x60, 0x50, 0x40, 0x80, //
        0x90, 0x80, 0x70, 0x00, 0xc0, 0xb0, 0xa0, 0x40 };
    EXPECT_EQ(colour_pixels(icon->get(), 2, 2), expected);
}

TEST(IconOf, RefusesPixelsThatDoNotMatchTheSize)
{
    // Empty, one byte short of 16, one byte over, and zero height with one pixel's bytes.
    const AppIcon cases[] = {
        { 0, 0, {} },
        { 2, 2, std::vector<std::uint8_t>(15) },
        { 2, 2, std::vector<std::uint8_t>(17) },
        { 1, 0, std::vector<std::uint8_t>(4) },
    };
    for (const auto& picture : cases) {
        SCOPED_TRACE(testing::Message() << picture.width << " x " << picture.height << ", " << picture.rgba.size());
        EXPECT_FALSE(icon_of(picture));
    }
}

}
}
