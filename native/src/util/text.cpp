#include "util/text.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelvor {

namespace {

// One decoded character and the number of bytes that it takes.
struct DecodedCharacter {
    char32_t code_point;
    std::size_t length;
};

constexpr bool is_continuation(unsigned char byte)
{
    return (byte & 0xc0) == 0x80;
}

// Decodes the UTF-8 character that starts at `offset`, or nothing when the bytes there do not form one.
std::optional<DecodedCharacter> decode_at(std::string_view text, std::size_t offset)
{
    auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80)
        return DecodedCharacter { lead, 1 };
    // 1. The lead byte fixes the length and the smallest code point that this length may carry, so
    //    that an overlong form of a shorter character is refused.
    std::size_t length;
    char32_t code_point;
    char32_t minimum;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, code_point = lead & 0x1f, minimum = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, code_point = lead & 0x0f, minimum = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, code_point = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() - offset < length)
        return std::nullopt;
    // 2. Every following byte must be a continuation byte carrying six more bits.
    for (std::size_t index = 1; index < length; ++index) {
        auto byte = static_cast<unsigned char>(text[offset + index]);
        if (!is_continuation(byte))
            return std::nullopt;
        code_point = code_point << 6 | (byte & 0x3f);
    }
    // 3. Surrogate halves and values beyond the Unicode range are no characters.
    if (code_point < minimum || code_point > 0x10ffff || (code_point >= 0xd800 && code_point <= 0xdfff))
        return std::nullopt;
    return DecodedCharacter { code_point, length };
}

constexpr bool is_white_space(char32_t code_point)
{
    switch (code_point) {
    case 0x09:
    case 0x0a:
    case 0x0b:
    case 0x0c:
    case 0x0d:
    case 0x20:
    case 0x85:
    case 0xa0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202f:
    case 0x205f:
    case 0x3000:
        return true;
    default:
        return code_point >= 0x2000 && code_point <= 0x200a;
    }
}

// The length of the white-space character that starts at `offset`, or 0 when none starts there.
std::size_t white_space_length_at(std::string_view text, std::size_t offset)
{
    auto character = decode_at(text, offset);
    if (!character || !is_white_space(character->code_point))
        return 0;
    return character->length;
}

// The length of the white-space character that ends at `end`, or 0 when none ends there.
std::size_t white_space_length_before(std::string_view text, std::size_t end)
{
    // A character is at most four bytes long, so its lead byte lies within the last four.
    for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
        auto start = end - length;
        if (is_continuation(static_cast<unsigned char>(text[start])))
            continue;
        return white_space_length_at(text.substr(0, end), start) == length ? length : 0;
    }
    return 0;
}

}

std::string_view trim_white_space(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        auto length = white_space_length_at(text, start);
        if (length == 0)
            break;
        start += length;
    }
    std::size_t end = text.size();
    while (end > start) {
        auto length = white_space_length_before(text, end);
        if (length == 0)
            break;
        end -= length;
    }
    return text.substr(start, end - start);
}

}
