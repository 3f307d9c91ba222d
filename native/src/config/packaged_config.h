#pragma once

#include "config/asset_table.h"
#include "config/page_grant.h"
#include "config/window_settings.h"
#include "platform/icon_image.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

// The name of the page global through which the editor calls the core: `KvBridge.invoke(name, args)`.
inline constexpr std::string_view bridge_global_name = "KvBridge";

struct SemanticVersion {
    unsigned major { 0 };
    unsigned minor { 0 };
    unsigned patch { 0 };
};

// What the shell reports about the package.
struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::vector<std::string> authors;
    std::string description;
    std::string package_name;
};

// The application's configuration, fixed when the program is built; nothing in it changes at run time.
struct PackagedConfig {
    std::string product_name;
    std::string version;
    std::string identifier; // also names the per-user data folder
    std::vector<WindowSettings> windows;
    // Sent with every HTML file, with that page's hash sources appended (serve_asset).
    std::string content_security_policy;
    AssetTable assets;
    // The program's own icon for its window and tray; none when the program carries none.
    std::optional<IconImage> default_window_icon;
    PackageInfo package;
    PageGrant page_grant;
    bool bridge_page_global { false }; // whether the page finds the bridge as `bridge_global_name`
};

// Builds the configuration around the embedded front end.
PackagedConfig build_context(AssetTable assets);

// The body of the start-up thread that builds the configuration: calls build_context.
PackagedConfig context_thread(AssetTable assets);

}
