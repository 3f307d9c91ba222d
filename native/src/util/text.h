#pragma once

#include <string_view>

namespace kelvor {

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// `text` without the characters of the Unicode White_Space property at either end. Bytes that do not
// form a UTF-8 character are no white space, so trimming stops at them.
std::string_view trim_white_space(std::string_view text);

}
