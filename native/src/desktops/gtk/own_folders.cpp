#include "desktops/gtk/own_folders.h"

#include "platform/files.h"

#include <glib.h>

namespace kelvor::gtk {

namespace {

// The web view's folders beneath `folder`, each made private before the web view's processes write into
// them; they then keep their modes, so that what those processes create there stays this user's.
Result<WebKitWebsiteDataManager*> folder_data_manager(const std::filesystem::path& folder)
{
    auto data = folder / "web-view" / "data";
    auto cache = folder / "web-view" / "cache";
    TRY(platform::create_folder_chain(data));
    TRY(platform::create_folder_chain(cache));
    return webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
}

}

Result<std::filesystem::path> own_cache_folder(const std::string& identifier)
{
    auto folder = std::filesystem::path(g_get_user_cache_dir()) / identifier;
    if (auto created = platform::create_folder_chain(folder); !created)
        return fail("creating " + folder.string() + ": " + created.error());
    // A folder left by an earlier version was made with the umask's modes.
    platform::make_own_folder_private(folder);
    return folder;
}

WebKitWebContext* new_web_context(const Result<std::filesystem::path>& cache_folder)
{
    Result<WebKitWebsiteDataManager*> manager = cache_folder.and_then(folder_data_manager);
    WebKitWebsiteDataManager* chosen = manager ? *manager : webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(chosen);
    g_object_unref(chosen); // The context holds its own reference.
    return context;
}

}
