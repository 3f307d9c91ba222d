#include "util/json_string.h"

#include "util/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kelvor {

namespace {

bool needs_escape(char byte)
{
    return byte == '"' || byte == '\\' || static_cast<unsigned char>(byte) < 0x20;
}

// One UTF-16 unit as \uXXXX, in lower-case hexadecimal.
void append_unit(std::uint16_t unit, std::string& out)
{
    constexpr std::array<char, 16> digits { '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e',
        'f' };
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(unit >> shift) & 0xf];
}

void append_escaped(char byte, std::string& out)
{
    switch (byte) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        append_unit(static_cast<unsigned char>(byte), out);
    }
}

// The code point at the start of `text`, which begins beyond ASCII, as \u escapes (a pair beyond U+FFFF,
// U+FFFD for bytes that are not UTF-8); answers how many bytes it took.
std::size_t append_escaped_code_point(std::string_view text, std::string& out)
{
    const Utf8Step step = decode_utf8_step(text, 0);
    const char32_t code_point = step.code_point.value_or(U'\uFFFD');
    if (code_point < 0x10000) {
        append_unit(static_cast<std::uint16_t>(code_point), out);
    } else {
        const char32_t beyond = code_point - 0x10000;
        append_unit(static_cast<std::uint16_t>(0xD800 + (beyond >> 10)), out);
        append_unit(static_cast<std::uint16_t>(0xDC00 + (beyond & 0x3FF)), out);
    }
    return step.length;
}

// Appends `text` quoted to `out`; with `ascii_only`, DEL and every byte beyond ASCII are escaped as well.
void quote(std::string_view text, bool ascii_only, std::string& out)
{
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    auto plain = [ascii_only](char byte) {
        return !needs_escape(byte) && !(ascii_only && static_cast<unsigned char>(byte) >= 0x7F);
    };
    std::size_t at = 0;
    while (at < text.size()) {
        auto plain_end
            = static_cast<std::size_t>(std::find_if_not(text.begin() + at, text.end(), plain) - text.begin());
        out.append(text.substr(at, plain_end - at));
        if (plain_end == text.size())
            break;
        if (static_cast<unsigned char>(text[plain_end]) >= 0x80) {
            at = plain_end + append_escaped_code_point(text.substr(plain_end), out);
        } else {
            append_escaped(text[plain_end], out);
            at = plain_end + 1;
        }
    }
    out += '"';
}

}

std::string json_string(std::string_view text)
{
    std::string out;
    quote(text, false, out);
    return out;
}

std::string ascii_json_string(std::string_view text)
{
    std::string out;
    append_ascii_json_string(text, out);
    return out;
}

void append_ascii_json_string(std::string_view text, std::string& out)
{
    quote(text, true, out);
}

}
