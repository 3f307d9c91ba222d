#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvor {

// Appends the bytes to `text` as lower-case hex, two digits per byte, high digit first.
void append_hex(std::span<const std::byte> bytes, std::string& text);

// The bytes as lower-case hex text.
std::string hex_encode(std::span<const std::byte> bytes);

// The byte written by the two hex digits at positions 2 * index and 2 * index + 1 of `text`
// (either letter case), or nothing when that pair is not two hex digits or lies outside the text.
std::optional<std::byte> decode_hex_pair(std::string_view text, std::size_t index);

}
