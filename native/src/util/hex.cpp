/*
 * Converts between bytes and hex text. Encoding writes each byte's two nibbles through a
 * 16-character digit table, and decoding reads one two-digit pair at a time through a digit lookup
 * that gives nothing for a character that is not a hex digit.
 */
#include "util/hex.h"

namespace kelvor {

namespace {

constexpr std::string_view hex_digits = "0123456789abcdef";

std::optional<unsigned> hex_digit_value(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return std::nullopt;
}

}

void append_hex(std::span<const std::byte> bytes, std::string& text)
{
    text.reserve(text.size() + bytes.size() * 2);
    for (auto byte : bytes) {
        auto value = std::to_integer<unsigned>(byte);
        text.push_back(hex_digits[value >> 4]);
        text.push_back(hex_digits[value & 0x0f]);
    }
}

std::string hex_encode(std::span<const std::byte> bytes)
{
    std::string text;
    append_hex(bytes, text);
    return text;
}

std::optional<std::byte> decode_hex_pair(std::string_view text, std::size_t index)
{
    // A trailing odd character never forms a pair: for "abc", size 3 halves to 1, so only index 0
    // is read.
    if (index >= text.size() / 2)
        return std::nullopt;
    auto high = hex_digit_value(text[2 * index]);
    auto low = hex_digit_value(text[2 * index + 1]);
    if (!high || !low)
        return std::nullopt;
    return static_cast<std::byte>(*high << 4 | *low);
}

}
