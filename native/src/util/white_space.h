#pragma once

#include <string_view>

namespace kelvor {

// Whether the code point has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// The UTF-8 text without the white space (Unicode White_Space) at either end.
std::string_view trim_white_space(std::string_view text);

}
