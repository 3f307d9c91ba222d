#pragma once

#include <string>
#include <string_view>

namespace kelvor {

// True when `text` begins with "https://" or "http://" in any ASCII letter case: schemes ignore letter case.
bool has_web_scheme(std::string_view text);

// True when `text` is UTF-8 and holds no control character, space or other Unicode white space, any of which
// could split or disguise an address on its way to another program.
bool has_only_address_characters(std::string_view text);

// True when a button may open `value` as a web address: a web scheme, then at least one character that is not
// "/", and only address characters. It accepts every address that the editor's rule gives and no text that
// the rule refuses.
bool is_web_address(std::string_view value);

// `address` with the letters of its scheme, everything before the first ":", in lower case, as handlers of
// web addresses are registered under it.
std::string with_lower_case_scheme(std::string_view address);

}
