#pragma once

#include <string_view>
#include <utility>

namespace kelvor {

// The path and the query of a request target, split at its first "?"; the query is empty without one.
// Nothing is decoded.
std::pair<std::string_view, std::string_view> split_target(std::string_view target);

}
