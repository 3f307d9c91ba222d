/*
 * Checks a bridge call against the single grant in order: the window's label, then the page's
 * origin, then whether the handler takes the command. The first failed check refuses the call.
 */
#include "config/page_grant.h"

#include "config/app_origin.h"
#include "config/own_address.h"

#include <algorithm>

namespace kelvor {

PageGrant page_grant()
{
    return PageGrant { "main", app_origin };
}

bool is_command_allowed(std::string_view window_label, std::string_view page_address, std::string_view command,
    std::span<const std::string> commands)
{
    auto grant = page_grant();
    if (window_label != grant.window_label)
        return false;
    if (!is_own_address(page_address, grant.page_origin))
        return false;
    return std::ranges::find(commands, command) != commands.end();
}

}
