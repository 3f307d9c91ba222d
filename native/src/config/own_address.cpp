/*
 * Tests an address for the program's origin and strips it, cutting the path at the first "?" or
 * "#": "/a.css?v=2#top" gives "/a.css".
 */
#include "config/own_address.h"

namespace kelvor {

bool is_own_address(std::string_view address, std::string_view origin)
{
    return address.size() > origin.size() && address.starts_with(origin) && address[origin.size()] == '/';
}

std::optional<std::string_view> own_path(std::string_view address, std::string_view origin)
{
    if (!is_own_address(address, origin))
        return std::nullopt;
    auto path = address.substr(origin.size());
    return path.substr(0, path.find_first_of("?#"));
}

}
