#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvor {

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The characters of `text` in order; nothing when `text` is not well-formed UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text);

// True for the characters of the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// `text` without the characters of the Unicode White_Space property at either end. Bytes that do not
// form a UTF-8 character are no white space, so trimming stops at them.
std::string_view trim_white_space(std::string_view text);

}
