#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kelvor {

// Which page may call over the command bridge: the one window that holds the grant and the origin that
// its page must be loaded from. The commands it may call are the command handler's own.
struct PageGrant {
    std::string_view window_label;
    std::string_view page_origin;
};

// The program's grant: window "main" showing the program's own files.
PageGrant page_grant();

// Whether the bridge may hand `command` to the core when the page of window `window_label`, at
// `page_address` (a full address such as "kelvor://app/index.html"), calls it; `commands` are the names
// that the command handler takes. The page must be one that the web view may show (`is_own_address`):
// the origin alone names no page and is refused. A refused call is answered like an unknown command.
bool is_command_allowed(std::string_view window_label, std::string_view page_address, std::string_view command,
    std::span<const std::string> commands);

}
