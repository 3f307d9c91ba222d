#include "util/white_space.h"

#include "util/utf8.h"

#include <algorithm>

namespace kelvor {

bool is_white_space(char32_t code_point)
{
    switch (code_point) {
    case 0x09: // Tab, line feed, vertical tab, form feed, carriage return.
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
    // One pass from the front: the kept text runs from the first character that is not white space
    // to the end of the last such character.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t position = 0; position < text.size();) {
        auto step = decode_utf8_front(text.substr(position));
        if (!is_white_space(step.code_point)) {
            begin = std::min(begin, position);
            end = position + step.length;
        }
        position += step.length;
    }
    if (begin >= end)
        return {};
    return text.substr(begin, end - begin);
}

}
