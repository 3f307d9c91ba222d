/*
 * Encodes bytes as padded standard base64, turning each step of three input bytes into four output
 * characters.
 */
#include "util/base64.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace kelvor {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}

std::string base64_encode(std::span<const std::byte> bytes)
{
    std::string text;
    // Rounds up to whole groups of four characters: 5 bytes reserve (5 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t start = 0; start < bytes.size(); start += 3) {
        // Each group of up to three bytes becomes 24 bits, read out six at a time from the top.
        std::size_t count = std::min<std::size_t>(3, bytes.size() - start);
        std::uint32_t group = 0;
        for (std::size_t index = 0; index < 3; ++index) {
            auto value = index < count ? std::to_integer<std::uint32_t>(bytes[start + index]) : 0;
            group = (group << 8) | value;
        }
        for (std::size_t index = 0; index < 4; ++index) {
            // A group of count bytes fills count + 1 sextets: one byte gives two characters and
            // "==", two bytes give three characters and "=".
            bool has_bits = index <= count;
            text.push_back(has_bits ? alphabet[(group >> (18 - 6 * index)) & 0x3f] : '=');
        }
    }
    return text;
}

}
