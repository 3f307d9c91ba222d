/*
 * Decodes UTF-8 one sequence at a time, and builds validation, whole-text decoding, lossy repair
 * and white-space trimming on that single step. lead_byte maps a lead byte to the sequence length,
 * the range its second byte must fall in and its own payload bits. decode_utf8_step checks the
 * following bytes against those ranges and shifts six bits in per byte. Each caller advances by
 * the step's length whether it decoded or not, so every byte is visited once.
 */
#include "util/utf8.h"

#include <algorithm>
#include <cstdint>

namespace kelvor {
namespace {

struct LeadByte {
    std::size_t length; // Bytes of the whole sequence; 0 for a byte that cannot start one.
    std::uint8_t second_low; // Range of the second byte, narrower than 80-BF where overlong forms,
    std::uint8_t second_high; // surrogates or values above U+10FFFF would otherwise slip through.
    char32_t bits; // The lead byte's share of the code point.
};

// The narrowed second-byte ranges do the work of a separate range check. E0 needs A0 or above,
// since E0 9F BF would spell U+07FF in three bytes; ED stops at 9F to exclude U+D800 to U+DFFF; F0
// needs 90 to reject overlong four-byte forms; F4 stops at 8F so nothing passes U+10FFFF.
LeadByte lead_byte(std::uint8_t byte)
{
    if (byte < 0x80)
        return { 1, 0, 0, byte };
    if (byte >= 0xC2 && byte <= 0xDF)
        return { 2, 0x80, 0xBF, char32_t(byte & 0x1F) };
    if (byte == 0xE0)
        return { 3, 0xA0, 0xBF, 0 };
    if (byte == 0xED)
        return { 3, 0x80, 0x9F, 0xD };
    if (byte >= 0xE1 && byte <= 0xEF)
        return { 3, 0x80, 0xBF, char32_t(byte & 0x0F) };
    if (byte == 0xF0)
        return { 4, 0x90, 0xBF, 0 };
    if (byte >= 0xF1 && byte <= 0xF3)
        return { 4, 0x80, 0xBF, char32_t(byte & 0x07) };
    if (byte == 0xF4)
        return { 4, 0x80, 0x8F, 4 };
    // Continuation bytes 80 to BF, and C0, C1 and F5 to FF, cannot start a sequence.
    return { 0, 0, 0, 0 };
}

}

Utf8Step decode_utf8_step(std::string_view text, std::size_t offset)
{
    const LeadByte lead = lead_byte(static_cast<std::uint8_t>(text[offset]));
    if (lead.length == 0)
        return { std::nullopt, 1 };
    char32_t value = lead.bits;
    for (std::size_t index = 1; index < lead.length; ++index) {
        // A failed step covers the lead and the continuation bytes accepted so far, so the
        // offending byte is read again as a fresh start. For E2 82 41 the step covers two bytes,
        // and 41 then decodes as 'A'.
        if (offset + index >= text.size())
            return { std::nullopt, index };
        const auto byte = static_cast<std::uint8_t>(text[offset + index]);
        const std::uint8_t low = index == 1 ? lead.second_low : 0x80;
        const std::uint8_t high = index == 1 ? lead.second_high : 0xBF;
        if (byte < low || byte > high)
            return { std::nullopt, index };
        value = (value << 6) | (byte & 0x3F);
    }
    return { value, lead.length };
}

bool is_valid_utf8(std::string_view text)
{
    for (std::size_t offset = 0; offset < text.size();) {
        // Plain ASCII, by far the most of a deck's text, needs no decoding.
        if (static_cast<unsigned char>(text[offset]) < 0x80) {
            ++offset;
            continue;
        }
        const Utf8Step step = decode_utf8_step(text, offset);
        if (!step.code_point)
            return false;
        offset += step.length;
    }
    return true;
}

std::optional<std::u32string> decode_utf8(std::string_view text)
{
    std::u32string characters;
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Step step = decode_utf8_step(text, offset);
        if (!step.code_point)
            return std::nullopt;
        characters += *step.code_point;
        offset += step.length;
    }
    return characters;
}

std::string utf8_lossy(std::span<const std::byte> bytes)
{
    const std::string_view text { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Step step = decode_utf8_step(text, offset);
        // A valid sequence is copied as its original bytes rather than re-encoded from the code
        // point.
        if (step.code_point)
            result.append(text.substr(offset, step.length));
        else
            result.append("\xEF\xBF\xBD");
        offset += step.length;
    }
    return result;
}

bool is_white_space(char32_t code_point)
{
    switch (code_point) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return code_point >= 0x2000 && code_point <= 0x200A;
    }
}

std::string_view trim_white_space(std::string_view text)
{
    // begin starts past the end and end at zero, so text with no kept step yields an empty view.
    // Every step that is invalid or not white space moves end just past itself, so end settles
    // after the last kept step.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Step step = decode_utf8_step(text, offset);
        if (!step.code_point || !is_white_space(*step.code_point)) {
            begin = std::min(begin, offset);
            end = offset + step.length;
        }
        offset += step.length;
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view {};
}

}
