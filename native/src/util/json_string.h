#pragma once

#include <string>
#include <string_view>

namespace kelvor {

// `text`, which must already be valid UTF-8, as a JSON string literal: quoted, with the quote, the backslash
// and the control characters escaped and every other byte copied as it is. A large text that holds almost
// nothing to escape is copied in long runs, without being decoded or checked again.
std::string json_string(std::string_view text);

// `text`, which may hold any bytes, as a JSON string literal in ASCII alone: as `json_string`, and DEL and
// everything beyond ASCII escaped as \u escapes (pairs beyond U+FFFF). Bytes that are not UTF-8 become
// U+FFFD. Being ASCII, it is also a safe JavaScript string literal, whatever line separators it holds.
std::string ascii_json_string(std::string_view text);
// The same, appended to `out`.
void append_ascii_json_string(std::string_view text, std::string& out);

}
