/*
 * Tests two layers of icon reading. read_icon_bitmap turns a 32-bit bitmap handle into straight
 * RGBA rows from the top, and file_icon_rgba asks the shell for the icon of a path. TestBitmap
 * builds input bitmaps from known premultiplied BGRA bytes in either row order, so the conversion
 * can be checked byte by byte and at its size limits. The file-icon tests use a temporary folder
 * holding a file whose name needs all of UTF-8. They check the icon's size only on Windows, since
 * Wine returns one pixel.
 */
#include "actions/file_icon.h"
#include "platform/file_icon.h"
#include "platform/path_text.h"
#include "platform/windows/icon_bitmap.h"
#include "platform/windows/wide_text.h"

#include "temporary_environment.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <algorithm>
#include <cstring>
#include <fstream>

namespace kelvor {
namespace {

using testing_support::TemporaryFolder;

// A 32-bit bitmap of `width` x `height` pixels holding `bgra` (rows from the top), stored from the top or from
// the bottom. Deleted with the object.
class TestBitmap {
public:
    TestBitmap(int width, int height, const std::vector<std::uint8_t>& bgra, bool stored_from_top)
    {
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes the section top-down, with the top row stored first; a positive
        // height stores the bottom row first.
        info.bmiHeader.biHeight = stored_from_top ? -height : height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // With no pixels given, the bits are left as created; the size test reads those as
        // all-zero pixels.
        if (m_bitmap == nullptr || bgra.empty())
            return;
        const std::size_t row_bytes = std::size_t(width) * 4;
        for (int row = 0; row < height; ++row) {
            // For bottom-up storage the rows are mirrored: with a height of 2, top row 0 goes to
            // stored row 1, and row 1 goes to stored row 0.
            const int stored_row = stored_from_top ? row : height - 1 - row;
            std::memcpy(
                static_cast<std::uint8_t*>(bits) + stored_row * row_bytes, bgra.data() + row * row_bytes, row_bytes);
        }
    }
    ~TestBitmap()
    {
        if (m_bitmap != nullptr)
            ::DeleteObject(m_bitmap);
    }
    TestBitmap(const TestBitmap&) = delete;
    TestBitmap& operator=(const TestBitmap&) = delete;

    HBITMAP get() const { return m_bitmap; }

private:
    HBITMAP m_bitmap { nullptr };
};

TEST(WindowsIconBitmap, ReadsStraightRgbaRowsFromTheTop)
{
    // Two rows of three pixels, premultiplied blue, green, red, alpha: opaque, half transparent, invisible.
    const std::vector<std::uint8_t> bgra = {
        10, 20, 30, 255, 32, 64, 0, 128, 5, 6, 7, 0, // top row
        200, 100, 50, 255, 0, 0, 1, 1, 0, 0, 0, 0, // bottom row
    };
    // The expected bytes are un-premultiplied and reordered to RGBA. Blue 32 and green 64 at alpha
    // 128 give 63.75 and 127.5, kept as 63 and 127. Red 1 at alpha 1 becomes 255. An invisible
    // pixel keeps its colour bytes, only swapped into RGBA order.
    const std::vector<std::uint8_t> rgba = {
        30, 20, 10, 255, 0, 127, 63, 128, 7, 6, 5, 0, // top row
        50, 100, 200, 255, 255, 0, 0, 1, 0, 0, 0, 0, // bottom row
    };
    for (const bool stored_from_top : { true, false }) {
        SCOPED_TRACE(stored_from_top ? "stored from the top" : "stored from the bottom");
        TestBitmap bitmap(3, 2, bgra, stored_from_top);
        ASSERT_NE(bitmap.get(), nullptr);
        auto image = platform::read_icon_bitmap(bitmap.get(), platform::BitmapAlpha::Premultiplied);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->width, 3u);
        EXPECT_EQ(image->height, 2u);
        EXPECT_EQ(image->pixels, rgba);
    }
}

TEST(WindowsIconBitmap, SidesFromOneTo512Pixels)
{
    struct Case {
        int width;
        int height;
        bool read;
    };
    // 512 pixels is the largest side that is read; one pixel more on either side makes the read
    // fail.
    const Case cases[] = { { 1, 1, true }, { 512, 512, true }, { 513, 1, false }, { 1, 513, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TestBitmap bitmap(c.width, c.height, {}, true);
        ASSERT_NE(bitmap.get(), nullptr);
        auto image = platform::read_icon_bitmap(bitmap.get(), platform::BitmapAlpha::Premultiplied);
        ASSERT_EQ(image.has_value(), c.read);
        if (!c.read)
            continue;
        // A bitmap with every alpha at 0 has no transparency: it comes out opaque.
        EXPECT_EQ(image->pixels.size(), std::size_t(c.width) * c.height * 4);
        // Every fourth byte, the alpha, must be 255, and every colour byte must be 0.
        EXPECT_TRUE(std::ranges::all_of(
            image->pixels, [&, index = 0](std::uint8_t byte) mutable { return byte == (index++ % 4 == 3 ? 255 : 0); }));
    }
    // A null handle also gives a failure.
    EXPECT_FALSE(platform::read_icon_bitmap(nullptr, platform::BitmapAlpha::Premultiplied));
}

// Wine's shell draws every item as one pixel, whatever size is asked; Windows draws the icon at that size.
bool running_under_wine()
{
    const HMODULE system = ::GetModuleHandleW(L"ntdll.dll");
    // ntdll exports wine_get_version only under Wine, so finding it tells the two apart.
    return system != nullptr && ::GetProcAddress(system, "wine_get_version") != nullptr;
}

TEST(WindowsFileIcon, ItemsGiveTheirIcon)
{
    TemporaryFolder folder;
    const auto file = folder.path() / platform::path_from_utf8(testing_support::emoji_name + ".txt");
    std::ofstream(file) << "text";
    const std::string path = platform::to_utf8(file.native());
    std::string forward = path;
    std::ranges::replace(forward, '\\', '/');
    // The file by its own path, the same path with forward slashes, and the folder itself.
    for (const auto& item : { path, forward, platform::to_utf8(folder.path().native()) }) {
        SCOPED_TRACE(item);
        auto icon = file_icon_rgba(item);
        ASSERT_TRUE(icon) << icon.error();
        EXPECT_EQ(icon->pixels.size(), std::size_t(icon->width) * icon->height * 4);
        if (!running_under_wine()) {
            EXPECT_EQ(icon->width, requested_icon_side);
            EXPECT_EQ(icon->height, requested_icon_side);
        }
    }
    // The same item, whichever way its separators lean.
    EXPECT_EQ(file_icon_rgba(path), file_icon_rgba(forward));
}

TEST(WindowsFileIcon, ItemsWithoutAnIcon)
{
    TemporaryFolder folder;
    // A missing file, and a file under a missing folder, both get the same fixed message.
    const std::string cases[] = {
        platform::to_utf8((folder.path() / "not there.txt").native()),
        platform::to_utf8((folder.path() / "not there" / "child.txt").native()),
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        auto icon = file_icon_rgba(path);
        ASSERT_FALSE(icon);
        EXPECT_EQ(icon.error(), "Windows has no icon for that");
    }
}

}
}
