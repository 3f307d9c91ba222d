/*
 * Turns a picture given as RGBA bytes into a system icon, and gives the sides and the program's
 * own icon for the system's two icon sizes. `icon_of` checks the picture, copies its pixels into a
 * 32-bit colour bitmap with the channels reordered, pairs it with an all-zero mask and has the
 * system build the icon from both. Both bitmaps are deleted when `icon_of` returns, as the system
 * makes the icon from copies of them.
 */
#include "desktops/win32/icon_handle.h"

#include "platform/application_icon.h"
#include "platform/system_error.h"

#include <cstdint>
#include <vector>

namespace kelvor::win32 {

namespace {

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { ::DeleteObject(bitmap); }
};
using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// A 32-bit colour bitmap, rows from the top, with the picture's pixels in the system's order (blue, green,
// red, alpha). Icons take straight alpha, as the picture has it.
Result<BitmapHandle> colour_bitmap(const AppIcon& picture)
{
    BITMAPV5HEADER header {};
    header.bV5Size = sizeof(header);
    header.bV5Width = static_cast<LONG>(picture.width);
    // A negative height makes the bitmap run from the top row down, so the picture's rows are
    // copied in order.
    header.bV5Height = -static_cast<LONG>(picture.height);
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00ff0000;
    header.bV5GreenMask = 0x0000ff00;
    header.bV5BlueMask = 0x000000ff;
    header.bV5AlphaMask = 0xff000000;
    void* bits = nullptr;
    BitmapHandle bitmap { ::CreateDIBSection(
        nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0) };
    if (!bitmap || bits == nullptr)
        return fail(platform::last_system_error_text("CreateDIBSection", "the icon"));
    auto* out = static_cast<std::uint8_t*>(bits);
    // Red and blue trade places: an opaque red pixel, RGBA (255, 0, 0, 255), is written as the
    // bytes 0, 0, 255, 255. The loop relies on `icon_of` having checked that the picture holds
    // exactly width × height × 4 bytes.
    for (std::size_t at = 0; at < picture.rgba.size(); at += 4) {
        out[at] = picture.rgba[at + 2];
        out[at + 1] = picture.rgba[at + 1];
        out[at + 2] = picture.rgba[at];
        out[at + 3] = picture.rgba[at + 3];
    }
    return bitmap;
}

}

Result<IconHandle> icon_of(const AppIcon& picture)
{
    // The product is taken in size_t, and a zero side is refused before any bitmap is made.
    if (picture.width == 0 || picture.height == 0
        || picture.rgba.size() != std::size_t { picture.width } * picture.height * 4)
        return fail("the icon's pixels do not match its size");
    TRY_ASSIGN(colour, colour_bitmap(picture));
    // The mask is all zeros: the colour bitmap's alpha says what shows.
    std::vector<std::uint8_t> zeros(((picture.width + 15) / 16) * 2 * picture.height, 0);
    // Each mask row is padded to a whole number of 16-bit words: a picture 20 pixels wide takes
    // two words, four bytes, per row, so 80 bytes for 20 rows.
    BitmapHandle mask { ::CreateBitmap(
        static_cast<int>(picture.width), static_cast<int>(picture.height), 1, 1, zeros.data()) };
    if (!mask)
        return fail(platform::last_system_error_text("CreateBitmap", "the icon's mask"));
    ICONINFO info {};
    info.fIcon = TRUE;
    info.hbmColor = colour.get();
    info.hbmMask = mask.get();
    IconHandle icon { ::CreateIconIndirect(&info) };
    if (!icon)
        return fail(platform::last_system_error_text("CreateIconIndirect", "the icon"));
    return icon;
}

int icon_side(IconSize size, UINT dpi)
{
    const int side = ::GetSystemMetricsForDpi(size == IconSize::Large ? SM_CXICON : SM_CXSMICON, dpi);
    if (side > 0)
        return side;
    // When the system gives no side, the classic 32 or 16 pixels are scaled by dpi over 96: at 144
    // dpi a large icon is 48 pixels.
    return ::MulDiv(size == IconSize::Large ? 32 : 16, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

IconHandle program_icon(int side)
{
    return IconHandle { static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr),
        MAKEINTRESOURCEW(platform::application_icon_resource), IMAGE_ICON, side, side, LR_DEFAULTCOLOR)) };
}

}
