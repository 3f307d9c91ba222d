#include "platform/file_icon.h"

#include "actions/file_icon.h"
#include "png_writer.h"
#include "temporary_environment.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace kelvor {
namespace {

using testing_support::TemporaryFolder;
using testing_support::write_text;

// Straight RGBA (or RGB) pixels in which every pixel differs from its neighbours, so that a flip, a shift,
// premultiplied colours or a lost alpha show at once.
std::vector<std::uint8_t> pattern(std::uint32_t side, int channels, unsigned seed)
{
    std::vector<std::uint8_t> pixels;
    for (unsigned y = 0; y < side; ++y) {
        for (unsigned x = 0; x < side; ++x) {
            pixels.push_back(static_cast<std::uint8_t>(x * 2 + seed));
            pixels.push_back(static_cast<std::uint8_t>(y * 2 + seed * 3));
            pixels.push_back(static_cast<std::uint8_t>(x + y + seed * 5));
            if (channels == 4)
                pixels.push_back(static_cast<std::uint8_t>(x * y + seed));
        }
    }
    return pixels;
}

IconImage opaque(std::uint32_t side, const std::vector<std::uint8_t>& rgb)
{
    IconImage image { side, side, {} };
    for (std::size_t index = 0; index < rgb.size(); index += 3)
        image.pixels.insert(image.pixels.end(), { rgb[index], rgb[index + 1], rgb[index + 2], 255 });
    return image;
}

// A small icon theme of the test's own in a temporary folder, made the one that lookups use.
class ItemIcons : public testing::Test {
protected:
    void SetUp() override
    {
        const auto theme = m_folder.path() / "icons" / "kelvor-test";
        write_file(theme / "index.theme",
            "[Icon Theme]\nName=Kelvor test\nComment=Icons for tests\n"
            "Directories=128x128/places,128x128/mimetypes,128x128/apps\n\n"
            "[128x128/places]\nSize=128\nContext=Places\nType=Fixed\n\n"
            "[128x128/mimetypes]\nSize=128\nContext=MimeTypes\nType=Fixed\n\n"
            "[128x128/apps]\nSize=128\nContext=Applications\nType=Fixed\n");
        write_png(theme / "128x128/places/folder.png", folder_icon.pixels, 4);
        write_png(theme / "128x128/mimetypes/text-x-generic.png", text_rgb, 3);
        write_png(theme / "128x128/apps/kelvor-test-viewer.png", viewer_icon.pixels, 4);
        // Every theme falls back to this one; an empty copy keeps GTK from warning that it is missing.
        write_file(m_folder.path() / "icons" / "hicolor" / "index.theme", "[Icon Theme]\nName=Hicolor\nDirectories=\n");
        platform::set_icon_theme_choice({ "kelvor-test", { (m_folder.path() / "icons").string() } });
    }
    void TearDown() override { platform::set_icon_theme_choice({}); }

    static void write_file(const std::filesystem::path& path, std::string_view text)
    {
        std::filesystem::create_directories(path.parent_path());
        write_text(path, text);
    }
    static void write_png(const std::filesystem::path& path, const std::vector<std::uint8_t>& pixels, int channels)
    {
        const auto side = static_cast<std::uint32_t>(std::sqrt(pixels.size() / channels));
        write_file(path, testing_support::encode_png(side, side, pixels, channels));
    }
    std::filesystem::path item(std::string_view name) const { return m_folder.path() / "items" / name; }

    const IconImage folder_icon { 128, 128, pattern(128, 4, 1) };
    const std::vector<std::uint8_t> text_rgb = pattern(128, 3, 2);
    const IconImage viewer_icon { 128, 128, pattern(128, 4, 3) };
    TemporaryFolder m_folder;
};

TEST_F(ItemIcons, FoldersFilesAndDesktopEntries)
{
    const auto folder = item("Ordner mit Leerzeichen \xC3\xA4 $(touch gotcha)");
    std::filesystem::create_directories(folder);
    const auto text = item("notes \xC3\xBC.txt");
    write_file(text, "Some plain text.\n");
    const auto viewer = item("viewer.desktop");
    write_file(viewer, "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true\nIcon=kelvor-test-viewer\n");
    const auto uninstalled = item("gone.desktop");
    write_file(uninstalled,
        "[Desktop "
        "Entry]\nType=Application\nName=Gone\nExec=gone\nTryExec=/nonexistent/gone\nIcon=kelvor-test-viewer\n");
    const auto unknown_icon = item("odd.desktop");
    write_file(unknown_icon, "[Desktop Entry]\nType=Application\nName=Odd\nExec=true\nIcon=no-such-icon\n");
    struct Case {
        std::filesystem::path path;
        IconImage expected;
    };
    const Case cases[] = {
        { folder, folder_icon },
        { folder.string() + "/", folder_icon },
        { text, opaque(128, text_rgb) }, // A picture without alpha comes back opaque.
        { viewer, viewer_icon },
        // An entry that GIO will not run, or whose icon the theme lacks, shows as the file it is.
        { uninstalled, opaque(128, text_rgb) },
        { unknown_icon, opaque(128, text_rgb) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto icon = file_icon_rgba(c.path.string());
        ASSERT_TRUE(icon.has_value()) << icon.error();
        EXPECT_EQ(icon->width, c.expected.width);
        EXPECT_EQ(icon->height, c.expected.height);
        EXPECT_TRUE(icon->pixels == c.expected.pixels);
    }
    EXPECT_FALSE(std::filesystem::exists("gotcha"));
}

TEST_F(ItemIcons, PictureOfAnotherSizeIsDrawnAt128)
{
    // An application may name its picture file directly; at 32 pixels it is scaled up to the asked size.
    const auto picture = item("pictures/plain green.png");
    std::vector<std::uint8_t> green;
    for (int pixel = 0; pixel < 32 * 32; ++pixel)
        green.insert(green.end(), { 10, 200, 30, 255 });
    write_png(picture, green, 4);
    const auto entry = item("green.desktop");
    write_file(entry, "[Desktop Entry]\nType=Application\nName=Green\nExec=true\nIcon=" + picture.string() + "\n");

    auto icon = file_icon_rgba(entry.string());
    ASSERT_TRUE(icon.has_value()) << icon.error();
    EXPECT_EQ(icon->width, 128u);
    EXPECT_EQ(icon->height, 128u);
    ASSERT_EQ(icon->pixels.size(), 128u * 128 * 4);
    for (std::size_t index = 0; index < icon->pixels.size(); index += 4)
        ASSERT_EQ(std::vector(icon->pixels.begin() + index, icon->pixels.begin() + index + 4),
            (std::vector<std::uint8_t> { 10, 200, 30, 255 }))
            << "pixel " << index / 4;
}

TEST_F(ItemIcons, ItemsWithoutAnIcon)
{
    const auto binary = item("data.bin");
    write_file(binary, std::string("\x00\x01\x02\xFF\xFE", 5));
    const std::string cases[] = {
        item("not there").string(),
        item("not there/child.txt").string(),
        binary.string(), // Its type's icons are not in the theme.
        "",
        // A relative path would be read against the program's working folder, which no user chose.
        ".",
        "relative/notes.txt",
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        auto icon = file_icon_rgba(path);
        ASSERT_FALSE(icon.has_value());
        EXPECT_EQ(icon.error(), "The system has no icon for that");
    }
}

TEST_F(ItemIcons, SeveralAtOnce)
{
    const auto folder = item("folder");
    std::filesystem::create_directories(folder);
    const auto viewer = item("viewer.desktop");
    write_file(viewer, "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true\nIcon=kelvor-test-viewer\n");
    // Without a loop, as in the test shell, and while this thread holds GLib's main context and turns it, as
    // the desktop's main loop does.
    for (const bool loop_holds_context : { false, true }) {
        SCOPED_TRACE(loop_holds_context ? "a loop holds the main context" : "no loop");
        GMainContext* context = g_main_context_default();
        if (loop_holds_context) {
            ASSERT_TRUE(g_main_context_acquire(context));
        }
        std::vector<std::future<Result<IconImage>>> lookups;
        for (int index = 0; index < 8; ++index)
            lookups.push_back(std::async(
                std::launch::async, [path = (index % 2 ? viewer : folder).string()] { return file_icon_rgba(path); }));
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (auto& lookup : lookups) {
            while (loop_holds_context && lookup.wait_for(std::chrono::seconds(0)) != std::future_status::ready
                && std::chrono::steady_clock::now() < limit)
                g_main_context_iteration(context, FALSE);
        }
        if (loop_holds_context)
            g_main_context_release(context);
        for (int index = 0; index < 8; ++index) {
            auto icon = lookups[index].get();
            ASSERT_TRUE(icon.has_value()) << icon.error();
            EXPECT_TRUE(*icon == (index % 2 ? viewer_icon : folder_icon)) << "lookup " << index;
        }
    }
}

TEST(SystemIconTheme, DrawsAFolderAt128)
{
    // Without a choice the lookups use the system's theme, as the program does; GTK brings one with it.
    TemporaryFolder folder;
    auto icon = file_icon_rgba(folder.path().string());
    ASSERT_TRUE(icon.has_value()) << icon.error();
    EXPECT_EQ(icon->width, 128u);
    EXPECT_EQ(icon->height, 128u);
    EXPECT_EQ(icon->pixels.size(), 128u * 128 * 4);
}

}
}
