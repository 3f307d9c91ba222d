#include "config/page_grant.h"

#include "config/app_origin.h"

#include <algorithm>

namespace kelvor {

namespace {

// Whether the address is the origin itself or lies under it. The character after the origin must be
// "/": "kelvor://app.example/" and "kelvor://app:80/" name other origins, and "kelvor://x@app/"
// does not start with the origin at all.
bool is_under_origin(std::string_view address, std::string_view origin)
{
    if (!address.starts_with(origin))
        return false;
    return address.size() == origin.size() || address[origin.size()] == '/';
}

}

PageGrant page_grant()
{
    return PageGrant { "main", app_origin };
}

bool is_command_allowed(std::string_view window_label, std::string_view page_origin_or_url, std::string_view command,
    std::span<const std::string> commands)
{
    auto grant = page_grant();
    if (window_label != grant.window_label)
        return false;
    if (!is_under_origin(page_origin_or_url, grant.page_origin))
        return false;
    return std::ranges::find(commands, command) != commands.end();
}

}
