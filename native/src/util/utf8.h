#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvor {

// One step of decoding UTF-8: the code point, or nothing when the bytes there are not a valid sequence,
// and how many bytes the step covers. An invalid step covers the longest start of a valid sequence that
// is there, or else one byte, so each invalid stretch is replaced once.
struct Utf8Step {
    std::optional<char32_t> code_point;
    std::size_t length { 0 };
};

// Decodes the sequence that starts at `offset`, which must lie inside `text`.
Utf8Step decode_utf8_step(std::string_view text, std::size_t offset);

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The characters of `text` in order; nothing when `text` is not well-formed UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text);

// The bytes read as UTF-8, with each invalid stretch replaced by U+FFFD.
std::string utf8_lossy(std::span<const std::byte> bytes);

// True for the code points that Unicode gives the White_Space property.
bool is_white_space(char32_t code_point);

// The text without Unicode white space at either end; invalid bytes count as text.
std::string_view trim_white_space(std::string_view text);

}
