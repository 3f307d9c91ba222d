/*
 * Byte-wise ASCII helpers: the private lower and upper map only A to Z and a to z, so any other
 * byte, including each byte of a multi-byte UTF-8 sequence, passes through unchanged.
 */
#include "util/ascii.h"

#include <algorithm>

namespace kelvor {
namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}

std::string ascii_lower_case(std::string_view text)
{
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), lower);
    return lowered;
}

std::string ascii_upper_case(std::string_view text)
{
    std::string raised(text);
    std::ranges::transform(raised, raised.begin(), upper);
    return raised;
}

bool is_ascii_letter_or_digit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::ranges::equal(text.substr(0, prefix.size()), prefix, {}, lower, lower);
}

std::string_view trim_ascii_space(std::string_view text)
{
    constexpr std::string_view space = " \t\r\n";
    const auto begin = text.find_first_not_of(space);
    if (begin == std::string_view::npos)
        return {};
    // For " ab\n", begin is 1 and the last non-space is at 2, so the length is 2 - 1 + 1 = 2,
    // giving "ab"; an all-space text returned empty above.
    return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

}
