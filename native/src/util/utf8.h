#pragma once

#include <cstddef>
#include <string_view>

namespace kelvor {

// One code point read from the front of a UTF-8 text, and how many bytes it took.
struct Utf8Step {
    char32_t code_point { 0 };
    std::size_t length { 0 };
};

// Reads the code point at the front of `text`, which must not be empty. A byte that does not start a
// well-formed sequence (a stray continuation byte, a cut-off or overlong sequence, a surrogate, a value
// above U+10FFFF) reads as U+FFFD and takes that one byte, so every text can be read to its end.
Utf8Step decode_utf8_front(std::string_view text);

}
