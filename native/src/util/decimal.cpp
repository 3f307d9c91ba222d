#include "util/decimal.h"

#include <limits>

namespace kelvor {

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text)
{
    // 1. One "+" may lead; a "-" never does, and a lone "+" has no digits.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    // 2. Every remaining byte is a digit, and the value must not pass the top of 64 bits on the way:
    //    a wrapped value would turn a huge number into a small, plausible one.
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char character : text) {
        if (character < '0' || character > '9')
            return std::nullopt;
        auto digit = static_cast<std::uint64_t>(character - '0');
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}
