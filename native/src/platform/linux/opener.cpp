#include "platform/system_services.h"

#include "platform/linux/gobject_ptr.h"
#include "platform/system_error.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvor::platform::system {

namespace {

struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

// The failure GIO reported, as our error; frees the GError.
tl::unexpected<std::string> gio_failure(GError* error, const std::string& fallback)
{
    std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
    g_clear_error(&error);
    return fail(std::move(text));
}

Result<void> open_with_default_handler(const std::string& uri)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
        return gio_failure(error, "no application opens " + uri);
    return {};
}

bool is_application_entry(const std::string& path, const struct stat& status)
{
    return S_ISREG(status.st_mode) && path.ends_with(".desktop");
}

// Only files that the system can run: an executable bit alone also marks documents on some disks, and
// those belong to their viewer.
bool is_program(const std::string& path, const struct stat& status)
{
    if (!S_ISREG(status.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return false;
    char start[4] {};
    std::ifstream file(path, std::ios::binary);
    file.read(start, sizeof start);
    auto read = file.gcount();
    return (read >= 4 && start[0] == '\x7f' && start[1] == 'E' && start[2] == 'L' && start[3] == 'F')
        || (read >= 2 && start[0] == '#' && start[1] == '!');
}

Result<void> launch_application_entry(const std::string& path)
{
    GObjectPtr<GDesktopAppInfo> entry(g_desktop_app_info_new_from_filename(path.c_str()));
    if (!entry)
        return fail(path + " is not an application entry that can be started");
    GError* error = nullptr;
    if (!g_app_info_launch(G_APP_INFO(entry.get()), nullptr, nullptr, &error))
        return gio_failure(error, "starting " + path + " failed");
    return {};
}

Result<void> start_program(const std::string& path)
{
    // The path is the whole argument vector and is executed directly: no interpreter reads it.
    gchar* argv[] = { const_cast<gchar*>(path.c_str()), nullptr };
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error))
        return gio_failure(error, "starting " + path + " failed");
    return {};
}

Result<void> open_with_file_handler(const std::string& path)
{
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    GText uri(g_file_get_uri(file.get()));
    return open_with_default_handler(uri.get());
}

}

Result<void> open_url(const std::string& address)
{
    return open_with_default_handler(address);
}

Result<void> open_path(const std::string& path)
{
    // 1. The path must name something; links are followed, as opening the link opens its target.
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return fail(last_system_error_text());
    // 2. By kind: application entries and programs are started, the rest is opened.
    if (is_application_entry(path, status))
        return launch_application_entry(path);
    if (is_program(path, status))
        return start_program(path);
    return open_with_file_handler(path);
}

}
