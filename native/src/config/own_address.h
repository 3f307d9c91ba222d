#pragma once

#include <optional>
#include <string_view>

namespace kelvor {

// Whether `address` is a page of the program's own: one under its `origin` ("kelvor://app/…"). A web view
// shows only these, in any frame, so links, redirects and drops of files onto the view that lead anywhere
// else are refused; and the command bridge admits calls only from these. The character after the origin
// must be "/": "kelvor://app.example/" and "kelvor://app:80/" are other origins. The origin alone names no
// page: the views always give the parsed address, whose root is "/".
bool is_own_address(std::string_view address, std::string_view origin);

// The path part of an address under `origin`, without its query and fragment ("/style.css" of
// "kelvor://app/style.css?v=2"); nothing for an address under any other origin, so that no page can pose
// as the program's own under another name.
std::optional<std::string_view> own_path(std::string_view address, std::string_view origin);

}
