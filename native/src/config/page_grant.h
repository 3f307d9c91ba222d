#pragma once

#include <array>
#include <span>
#include <string_view>

namespace kelvor {

// The program's own commands, the only calls that the command bridge hands to the core.
inline constexpr std::array<std::string_view, 12> app_command_names {
    "load",
    "status",
    "publish",
    "new_pairing",
    "test_action",
    "pick_file",
    "pick_folder",
    "download",
    "file_icon",
    "open_website",
    "get_autostart",
    "set_autostart",
};

// What a page may call over the command bridge: the commands, the one window that holds them and
// the origin that its page must be loaded from.
struct PageGrant {
    std::string_view window_label;
    std::string_view page_origin;
    std::span<const std::string_view> commands;
};

// The program's grant: the twelve commands, for window "main" showing the program's own files.
PageGrant page_grant();

// Whether the bridge may hand `command` to the core when the page of window `window_label`, loaded
// from `page_origin_or_url` (an origin such as "kelvor://app" or a full address under it), calls it.
// A refused name from the program's own page should be answered like an unknown command.
bool is_command_allowed(std::string_view window_label, std::string_view page_origin_or_url, std::string_view command);

}
