#pragma once

#include <optional>
#include <string_view>

namespace kelvor {

// Whether a web view may show `address`: only a page under the program's own `origin` ("kelvor://app/…"),
// in any frame. Links, redirects and drops of files onto the view that lead anywhere else are refused.
// The character after the origin must be "/": "kelvor://app.example/" and "kelvor://app:80/" are other
// origins.
bool is_own_address(std::string_view address, std::string_view origin);

// The path part of an address under `origin`, without its query and fragment ("/style.css" of
// "kelvor://app/style.css?v=2"); nothing for an address under any other origin, so that no page can pose
// as the program's own under another name.
std::optional<std::string_view> own_path(std::string_view address, std::string_view origin);

}
