#include "config/packaged_config.h"

#include "app_identity.h"
#include "platform/application_icon.h"

#include <utility>

namespace kelvor {

namespace {

// The editor loads scripts and style sheets only from its own files, pictures from its files or from data
// URLs, and connects to nothing: the bridge reaches the core through the web view's message channel, not
// through a network origin, so "connect-src" admits none. The shell appends each page's hash sources.
constexpr std::string_view content_security_policy
    = "default-src 'self'; style-src 'self'; script-src 'self'; img-src 'self' data:; connect-src 'none'";

WindowSettings main_window()
{
    WindowSettings window;
    window.label = "main";
    window.start_page = "index.html";
    window.title = std::string(app_identity::product_name);
    window.inner_size = { 960, 640 };
    window.min_inner_size = LogicalSize { 820, 560 };
    window.centered = true;
    // The setup hook creates the window after the state that its page calls on exists, and shows it
    // unless the program was started hidden.
    window.visible = false;
    window.created_by_shell_at_start = false;
    // The editor moves keys by dragging and refuses drops of its own accord.
    window.shell_takes_file_drops = false;
    // The page's own dark background, so that the window is never white while the page is on its way.
    window.background = RgbColor { 0x17, 0x17, 0x17 };
    return window;
}

PackageInfo package_info()
{
    return PackageInfo {
        std::string(app_identity::product_name),
        { app_identity::version_major, app_identity::version_minor, app_identity::version_patch },
        {},
        {},
        std::string(app_identity::package_name),
    };
}

}

PackagedConfig build_context(AssetTable assets)
{
    PackagedConfig config;
    // 1. Who the application is.
    config.product_name = app_identity::product_name;
    config.version = app_identity::version;
    config.identifier = app_identity::identifier;
    // 2. The one window, and the policy that guards its page.
    config.windows.push_back(main_window());
    config.content_security_policy = content_security_policy;
    // 3. The front end that the shell serves.
    config.assets = assets;
    // 4. The picture for the window and the tray. Without one the tray cannot be made, which the setup says;
    //    that is no failure of the configuration.
    config.default_window_icon = platform::application_icon();
    // 5. The package, and what the page may call over the bridge, which it finds as a page global.
    config.package = package_info();
    config.page_grant = page_grant();
    config.bridge_page_global = true;
    return config;
}

PackagedConfig context_thread(AssetTable assets)
{
    return build_context(assets);
}

}
