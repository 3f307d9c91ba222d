#pragma once

#include "util/utf8.h"

#include <string_view>

namespace kelvor {

// `text` without the characters of the Unicode White_Space property at either end. Bytes that do not
// form a UTF-8 character are no white space, so trimming stops at them.
std::string_view trim_white_space(std::string_view text);

}
