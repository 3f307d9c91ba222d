#pragma once

#include <string>
#include <string_view>

namespace kelvor {

// The text with the ASCII letters A to Z made lower case; every other byte as it stands.
std::string ascii_lower_case(std::string_view text);

// The text with the ASCII letters a to z made upper case; every other byte as it stands.
std::string ascii_upper_case(std::string_view text);

// True for the ASCII letters and digits.
bool is_ascii_letter_or_digit(char c);

// Whether `text` starts with `prefix` when ASCII letter case is ignored ("HTTPS://x" starts with "https://").
bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);

// The text without ASCII spaces, tabs, carriage returns and line feeds at either end.
std::string_view trim_ascii_space(std::string_view text);

}
