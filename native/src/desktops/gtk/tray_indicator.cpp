#include "desktops/gtk/tray_indicator.h"

#include "desktops/gtk/pixbuf.h"
#include "platform/files.h"

#include <libayatana-appindicator/app-indicator.h>

#include <exception>
#include <memory>

namespace kelvor::gtk {

namespace {

// What a menu item's signal handler needs; lives as long as the item.
struct ItemAction {
    Shell& shell;
    std::string id;
    std::function<void(Shell&, const std::string&)> handler;
};

void on_item_activated(GtkMenuItem*, gpointer data)
{
    try {
        auto& action = *static_cast<ItemAction*>(data);
        if (action.handler)
            action.handler(action.shell, action.id);
    } catch (...) {
        std::terminate(); // A fault of ours, with nobody to tell: the fatal-error routine records it.
    }
}

GtkWidget* build_menu(Shell& shell, const TraySettings& settings)
{
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : settings.menu.items) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_widget_set_sensitive(entry, item.enabled);
        auto* action = new ItemAction { shell, item.id, settings.on_menu_event };
        g_signal_connect_data(
            entry, "activate", G_CALLBACK(on_item_activated), action,
            [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); }, GConnectFlags {});
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    return menu;
}

// Panels load the indicator's picture by name from a folder, so the picture goes into a file.
Result<std::string> write_icon(const AppIcon& icon, const std::filesystem::path& folder, const std::string& name)
{
    if (auto created = platform::create_folder_chain(folder); !created)
        return fail("creating " + folder.string() + ": " + created.error());
    TRY_ASSIGN(pixbuf, pixbuf_of(icon));
    auto path = folder / (name + ".png");
    GError* save_error = nullptr;
    bool saved = gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", &save_error, nullptr);
    if (!saved) {
        std::string text = save_error != nullptr ? save_error->message : "unknown error";
        g_clear_error(&save_error);
        return fail("writing the tray icon " + path.string() + ": " + text);
    }
    return name;
}

}

Result<void> show_tray_indicator(
    Shell& shell, const TraySettings& settings, const std::string& identifier, const std::filesystem::path& icon_folder)
{
    if (settings.menu.items.empty())
        return fail("the tray icon needs a menu");
    // 1. The picture, as a file the panel can read.
    TRY_ASSIGN(icon_name, write_icon(settings.icon, icon_folder, identifier + "-tray"));
    // 2. The indicator with its picture, its title (which panels show as the tooltip) and its menu.
    AppIndicator* indicator
        = app_indicator_new(identifier.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (indicator == nullptr)
        return fail("the tray icon could not be made");
    app_indicator_set_icon_theme_path(indicator, icon_folder.c_str());
    app_indicator_set_icon_full(indicator, icon_name.c_str(), settings.tooltip.c_str());
    app_indicator_set_title(indicator, settings.tooltip.c_str());
    GtkWidget* menu = build_menu(shell, settings);
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    // 3. The indicator offers only its menu: the panel decides what a click does. Its one other action,
    //    the secondary activation, chooses the first item, which brings the window forward.
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    if (items != nullptr)
        app_indicator_set_secondary_activate_target(indicator, GTK_WIDGET(items->data));
    g_list_free(items);
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    // The indicator stays until the process ends, so its reference is never given back.
    return {};
}

}
