#include "util/utf8.h"

namespace kelvor {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The sequence length that a lead byte announces, and the bits it carries; 0 for no lead byte.
struct Lead {
    std::size_t length;
    char32_t bits;
};

Lead read_lead(unsigned char byte)
{
    if (byte < 0x80)
        return { 1, byte };
    if ((byte & 0xE0) == 0xC0)
        return { 2, static_cast<char32_t>(byte & 0x1F) };
    if ((byte & 0xF0) == 0xE0)
        return { 3, static_cast<char32_t>(byte & 0x0F) };
    if ((byte & 0xF8) == 0xF0)
        return { 4, static_cast<char32_t>(byte & 0x07) };
    return { 0, 0 };
}

// The smallest code point that needs a sequence of this length; anything less is overlong.
char32_t smallest_for_length(std::size_t length)
{
    constexpr char32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    return smallest[length];
}

}

Utf8Step decode_utf8_front(std::string_view text)
{
    // 1. The lead byte says how long the sequence is.
    auto lead = read_lead(static_cast<unsigned char>(text.front()));
    if (lead.length == 0 || lead.length > text.size())
        return { replacement_character, 1 };
    // 2. Every following byte of the sequence must be a continuation byte.
    char32_t code_point = lead.bits;
    for (std::size_t index = 1; index < lead.length; ++index) {
        auto byte = static_cast<unsigned char>(text[index]);
        if (!is_continuation(byte))
            return { replacement_character, 1 };
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    // 3. Overlong forms, surrogates and values past U+10FFFF are not characters; reading them as such
    //    would let one character hide behind another's bytes.
    bool is_surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (code_point < smallest_for_length(lead.length) || is_surrogate || code_point > 0x10FFFF)
        return { replacement_character, 1 };
    return { code_point, lead.length };
}

}
