#pragma once

#include <string_view>

namespace kelvor {

// The scheme over which the shell serves the embedded files, and the page's own origin under it ("'self'"
// of the content security policy). The window's start address is this origin, "/" and the window's start
// page: "kelvor://app/index.html". The shell asks the asset table for the path part of each address.
inline constexpr std::string_view app_scheme = "kelvor";
inline constexpr std::string_view app_origin = "kelvor://app";

}
