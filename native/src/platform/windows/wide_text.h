#pragma once

#include <string>
#include <string_view>

namespace kelvor::platform {

// UTF-8, the program's text, to UTF-16, the Windows API's; invalid bytes become U+FFFD.
std::wstring to_wide(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

}
