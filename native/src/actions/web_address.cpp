/*
 * Decides whether a text may be opened as an http or https address, and lowers the letter case of
 * its scheme. The scheme is tested first, then the byte after its slashes, then every decoded
 * character; text that is not UTF-8 fails.
 */
#include "actions/web_address.h"

#include "util/ascii.h"
#include "util/utf8.h"

#include <algorithm>

namespace kelvor {

namespace {

// The byte order mark counts as white space for the editor's rule, which refuses it as well.
bool is_refused_in_address(char32_t code_point)
{
    return code_point < 0x21 || (code_point >= 0x7F && code_point <= 0x9F) || code_point == 0xFEFF
        || is_white_space(code_point);
}

}

bool has_web_scheme(std::string_view text)
{
    return starts_with_ignoring_ascii_case(text, "https://") || starts_with_ignoring_ascii_case(text, "http://");
}

bool has_only_address_characters(std::string_view text)
{
    const auto characters = decode_utf8(text);
    return characters && std::none_of(characters->begin(), characters->end(), is_refused_in_address);
}

bool is_web_address(std::string_view value)
{
    if (!has_web_scheme(value))
        return false;
    const auto after_slashes = value.find("//") + 2;
    return after_slashes < value.size() && value[after_slashes] != '/' && has_only_address_characters(value);
}

std::string with_lower_case_scheme(std::string_view address)
{
    const auto colon = address.find(':');
    if (colon == std::string_view::npos)
        return std::string(address);
    return ascii_lower_case(address.substr(0, colon)) + std::string(address.substr(colon));
}

}
