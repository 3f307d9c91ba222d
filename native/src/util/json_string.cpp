#include "util/json_string.h"

#include <algorithm>
#include <array>

namespace kelvor {

namespace {

bool needs_escape(char byte)
{
    return byte == '"' || byte == '\\' || static_cast<unsigned char>(byte) < 0x20;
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
        constexpr std::array<char, 16> digits { '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd',
            'e', 'f' };
        auto value = static_cast<unsigned char>(byte);
        out += "\\u00";
        out += digits[value >> 4];
        out += digits[value & 0xf];
    }
}

}

std::string json_string(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    auto at = text.begin();
    while (at != text.end()) {
        auto plain_end = std::find_if(at, text.end(), needs_escape);
        out.append(at, plain_end);
        if (plain_end == text.end())
            break;
        append_escaped(*plain_end, out);
        at = plain_end + 1;
    }
    out += '"';
    return out;
}

}
