#include "platform/file_icon.h"

#include "platform/linux/gobject_ptr.h"
#include "platform/linux/main_context_call.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace kelvor::platform {
namespace {

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

std::mutex theme_choice_lock;
IconThemeChoice theme_choice;

IconThemeChoice current_theme_choice()
{
    std::lock_guard lock(theme_choice_lock);
    return theme_choice;
}

// A theme of the given choice, made for one lookup.
GObjectPtr<GtkIconTheme> new_icon_theme(const IconThemeChoice& choice)
{
    GObjectPtr<GtkIconTheme> theme { gtk_icon_theme_new() };
    if (!choice.name.empty())
        gtk_icon_theme_set_custom_theme(theme.get(), choice.name.c_str());
    if (!choice.search_path.empty()) {
        std::vector<const gchar*> folders;
        for (const auto& folder : choice.search_path)
            folders.push_back(folder.c_str());
        gtk_icon_theme_set_search_path(theme.get(), folders.data(), static_cast<gint>(folders.size()));
    }
    return theme;
}

// The theme that a lookup uses: the chosen one, else the one the desktop shows, which follows the user's
// setting. Without a display (tests, the test shell) there is no such theme, and one of GTK's defaults
// stands in. Runs on the main context's thread, as everything of GTK here does.
GObjectPtr<GtkIconTheme> lookup_theme()
{
    const auto choice = current_theme_choice();
    const bool chosen = !choice.name.empty() || !choice.search_path.empty();
    if (!chosen && gdk_screen_get_default())
        return GObjectPtr<GtkIconTheme> { GTK_ICON_THEME(g_object_ref(gtk_icon_theme_get_default())) };
    return new_icon_theme(choice);
}

bool is_desktop_entry(std::string_view path, GFileInfo* info)
{
    return path.ends_with(".desktop") && g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR;
}

// The icons that stand for the item, best first: an application's own icon for a desktop entry, then the
// icon of the item's content type (a folder's type gives the folder icon).
Result<std::vector<GObjectPtr<GIcon>>> item_icons(const std::string& path)
{
    GObjectPtr<GFile> file { g_file_new_for_path(path.c_str()) };
    GError* raw_error = nullptr;
    GObjectPtr<GFileInfo> info { g_file_query_info(file.get(),
        G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr,
        &raw_error) };
    GErrorPtr error { raw_error };
    if (!info)
        return fail(error ? error->message : "the item cannot be read");
    std::vector<GObjectPtr<GIcon>> icons;
    if (is_desktop_entry(path, info.get())) {
        // An entry that GIO refuses (no Exec, a TryExec program that is missing) falls back to its type's icon.
        GObjectPtr<GDesktopAppInfo> application { g_desktop_app_info_new_from_filename(path.c_str()) };
        GIcon* icon = application ? g_app_info_get_icon(G_APP_INFO(application.get())) : nullptr;
        if (icon)
            icons.emplace_back(G_ICON(g_object_ref(icon)));
    }
    if (const char* type = g_file_info_get_content_type(info.get()))
        icons.emplace_back(g_content_type_get_icon(type));
    return icons;
}

// The picture's pixels copied into tight rows of straight RGBA; a picture without alpha becomes opaque.
Result<IconImage> straight_rgba(GdkPixbuf* pixbuf)
{
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool has_alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8
        || channels != (has_alpha ? 4 : 3))
        return fail("the picture is not 8-bit RGB");
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    if (width < 1 || height < 1 || width > int { icon_side_limit } || height > int { icon_side_limit })
        return fail("the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
    IconImage image { static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {} };
    image.pixels.reserve(std::size_t(width) * height * 4);
    for (int row = 0; row < height; ++row) {
        const guint8* pixel = source + std::size_t(row) * stride;
        for (int column = 0; column < width; ++column, pixel += channels)
            image.pixels.insert(
                image.pixels.end(), { pixel[0], pixel[1], pixel[2], has_alpha ? pixel[3] : guint8(255) });
    }
    return image;
}

// The first of the icons that the theme can draw, drawn at `side` pixels.
Result<GObjectPtr<GdkPixbuf>> draw_first_found(
    GtkIconTheme* theme, const std::vector<GObjectPtr<GIcon>>& icons, std::uint32_t side)
{
    for (const auto& icon : icons) {
        GObjectPtr<GtkIconInfo> found { gtk_icon_theme_lookup_by_gicon(
            theme, icon.get(), static_cast<gint>(side), GTK_ICON_LOOKUP_FORCE_SIZE) };
        if (!found)
            continue;
        GError* raw_error = nullptr;
        GObjectPtr<GdkPixbuf> pixbuf { gtk_icon_info_load_icon(found.get(), &raw_error) };
        GErrorPtr error { raw_error };
        if (pixbuf)
            return pixbuf;
    }
    return fail("the icon theme has none of the item's icons");
}

// Draws the first of the icons that the theme has, as straight RGBA. GTK 3 may be used on one thread only,
// the main loop's, where the shell's widgets use it too; the lookups come from worker threads, so the
// drawing is handed there, and no object of GTK's leaves it.
Result<IconImage> draw_on_main_context(const std::vector<GObjectPtr<GIcon>>& icons, std::uint32_t side)
{
    Result<IconImage> image = fail("the icon was not drawn");
    call_on_main_context([&] {
        const auto theme = lookup_theme();
        auto pixbuf = draw_first_found(theme.get(), icons, side);
        image = pixbuf ? straight_rgba(pixbuf->get()) : fail(std::move(pixbuf).error());
    });
    return image;
}

}

Result<IconImage> load_item_icon(const std::string& path, std::uint32_t side)
{
    // 1. Only a full path names an item; a relative one would be read against the program's working
    //    folder, which the user never chose.
    if (!path.starts_with('/'))
        return fail("the path is not absolute");
    // 2. The item decides which icons may stand for it; a missing item has none.
    TRY_ASSIGN(icons, item_icons(path));
    // 3. The theme draws the first of them it has, at the asked size whatever sizes it holds, and the
    //    picture leaves as straight RGBA rows.
    return draw_on_main_context(icons, side);
}

std::string no_icon_message()
{
    return "The system has no icon for that";
}

void set_icon_theme_choice(IconThemeChoice choice)
{
    std::lock_guard lock(theme_choice_lock);
    theme_choice = std::move(choice);
}

}
