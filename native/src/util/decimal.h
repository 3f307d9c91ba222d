#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvor {

// The value of a decimal text of one optional leading "+" and then one or more digits 0-9 (leading zeros
// allowed); nothing for any other text, and for a value above 18446744073709551615.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

}
