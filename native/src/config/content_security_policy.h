#pragma once

#include "config/asset_table.h"

#include <span>
#include <string>
#include <string_view>

namespace kelvor {

// The policy with each hash source appended to its directive: script sources to "script-src", style
// sources to "style-src". Directives are separated by "; ". A source whose directive the policy lacks
// is left out, since adding the directive would narrow what "default-src" allows.
std::string policy_with_hash_sources(std::string_view policy, std::span<const HashSource> sources);

}
