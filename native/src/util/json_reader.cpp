#include "util/json_reader.h"

#include "util/utf8.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace kelvor {

namespace {

// Values nest by recursion here, so the depth is bounded before the stack is; no message of ours nests
// beyond a handful of levels.
constexpr std::size_t max_depth = 512;

// Bytes that a string holds as they stand: printable ASCII other than the quote and the backslash.
constexpr std::array<bool, 256> plain_bytes = [] {
    std::array<bool, 256> plain {};
    for (int byte = 0x20; byte < 0x80; ++byte)
        plain[byte] = byte != '"' && byte != '\\';
    return plain;
}();

bool is_plain(char byte)
{
    return plain_bytes[static_cast<unsigned char>(byte)];
}

// Whether any of the eight bytes of `word` is not plain: a quote, a backslash, a control character or a
// byte of a multi-byte character. Each test is exact for the word as a whole, though not for which byte.
bool has_unplain_byte(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    auto has_zero = [](std::uint64_t bytes) { return (bytes - ones) & ~bytes & highs; };
    const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
    return ((word & highs) | below_space | has_zero(word ^ (ones * '"')) | has_zero(word ^ (ones * '\\'))) != 0;
}

// The end of the run of plain bytes that starts at `at`. A picture is a string of megabytes of plain bytes:
// they are checked sixteen at a time, and only the last few byte by byte.
std::size_t plain_run_end(std::string_view text, std::size_t at)
{
    constexpr std::size_t word_size = sizeof(std::uint64_t);
    while (text.size() - at >= 2 * word_size) {
        std::uint64_t first = 0;
        std::uint64_t second = 0;
        std::memcpy(&first, text.data() + at, word_size);
        std::memcpy(&second, text.data() + at + word_size, word_size);
        if (has_unplain_byte(first) || has_unplain_byte(second))
            break;
        at += 2 * word_size;
    }
    while (at < text.size() && is_plain(text[at]))
        ++at;
    return at;
}

bool is_digit(char byte)
{
    return byte >= '0' && byte <= '9';
}

void append_utf8(std::string& out, char32_t code_point)
{
    auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (code_point < 0x80) {
        out += byte(code_point);
    } else if (code_point < 0x800) {
        out += byte(0xC0 | (code_point >> 6));
        out += byte(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += byte(0xE0 | (code_point >> 12));
        out += byte(0x80 | ((code_point >> 6) & 0x3F));
        out += byte(0x80 | (code_point & 0x3F));
    } else {
        out += byte(0xF0 | (code_point >> 18));
        out += byte(0x80 | ((code_point >> 12) & 0x3F));
        out += byte(0x80 | ((code_point >> 6) & 0x3F));
        out += byte(0x80 | (code_point & 0x3F));
    }
}

std::string hex4(char32_t unit)
{
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text = "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        text += digits[(unit >> shift) & 0xF];
    return text;
}

bool is_high_surrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}

JsonReader::JsonReader(std::string_view text)
    : m_text(text)
{
}

Result<nlohmann::json> JsonReader::value()
{
    skip_white_space();
    if (m_at == m_text.size())
        return error("the text ends where a value should be");
    switch (m_text[m_at]) {
    case '{':
        return object();
    case '[':
        return array();
    case '"': {
        TRY_ASSIGN(text, string());
        return nlohmann::json(std::move(text));
    }
    case 't':
        return literal("true", true);
    case 'f':
        return literal("false", false);
    case 'n':
        return literal("null", nullptr);
    default:
        return number();
    }
}

bool JsonReader::at_object()
{
    skip_white_space();
    return m_at < m_text.size() && m_text[m_at] == '{';
}

Result<void> JsonReader::enter_object()
{
    if (!at_object())
        return error("expected an object");
    TRY(go_deeper());
    ++m_at;
    m_entered.push_back(false);
    return {};
}

Result<std::optional<std::string>> JsonReader::next_key()
{
    assert(!m_entered.empty() && "next_key needs an object entered first");
    // 1. The object's end, or the comma between two members.
    skip_white_space();
    if (m_at < m_text.size() && m_text[m_at] == '}') {
        ++m_at;
        m_entered.pop_back();
        --m_depth;
        return std::nullopt;
    }
    if (m_entered.back()) {
        if (m_at == m_text.size() || m_text[m_at] != ',')
            return error("expected \",\" or \"}\" after an object member");
        ++m_at;
        skip_white_space();
    }
    m_entered.back() = true;
    // 2. The key, a string, and the colon after it.
    if (m_at == m_text.size() || m_text[m_at] != '"')
        return error("expected a key in quotes");
    TRY_ASSIGN(key, string());
    skip_white_space();
    if (m_at == m_text.size() || m_text[m_at] != ':')
        return error("expected \":\" after a key");
    ++m_at;
    return std::optional<std::string>(std::move(key));
}

Result<void> JsonReader::finish()
{
    skip_white_space();
    if (m_at != m_text.size())
        return error("text follows the value");
    return {};
}

Result<nlohmann::json> JsonReader::array()
{
    TRY(go_deeper());
    ++m_at;
    auto items = nlohmann::json::array();
    skip_white_space();
    if (m_at < m_text.size() && m_text[m_at] == ']') {
        ++m_at;
        --m_depth;
        return items;
    }
    while (true) {
        TRY_ASSIGN(item, value());
        items.push_back(std::move(item));
        skip_white_space();
        if (m_at == m_text.size())
            return error("the text ends inside an array");
        char next = m_text[m_at];
        if (next != ',' && next != ']')
            return error("expected \",\" or \"]\" after an array item");
        ++m_at;
        if (next == ']')
            break;
    }
    --m_depth;
    return items;
}

Result<nlohmann::json> JsonReader::object()
{
    auto members = nlohmann::json::object();
    TRY(enter_object());
    while (true) {
        TRY_ASSIGN(key, next_key());
        if (!key)
            return members;
        TRY_ASSIGN(member, value());
        // As in nlohmann's parser, a repeated key keeps its last value.
        members[std::move(*key)] = std::move(member);
    }
}

Result<std::string> JsonReader::string()
{
    // 1. Room for the whole string at once, so that a string of many megabytes is never moved while it
    //    grows; escapes only shorten what they stand for.
    ++m_at;
    std::string out;
    out.reserve(closing_quote() - m_at);
    // 2. Plain runs are copied whole; escapes and multi-byte characters are taken one at a time.
    while (true) {
        std::size_t run = m_at;
        m_at = plain_run_end(m_text, m_at);
        out.append(m_text.data() + run, m_at - run);
        if (m_at == m_text.size())
            return error("the text ends inside a string");
        char byte = m_text[m_at];
        if (byte == '"') {
            ++m_at;
            return out;
        }
        if (byte == '\\') {
            TRY(escape(out));
            continue;
        }
        if (static_cast<unsigned char>(byte) < 0x20)
            return error("a control character inside a string");
        auto step = decode_utf8_step(m_text, m_at);
        if (!step.code_point)
            return error("bytes that are not UTF-8 inside a string");
        out.append(m_text.data() + m_at, step.length);
        m_at += step.length;
    }
}

Result<void> JsonReader::escape(std::string& out)
{
    ++m_at;
    if (m_at == m_text.size())
        return error("the text ends inside an escape");
    char kind = m_text[m_at++];
    switch (kind) {
    case '"':
    case '\\':
    case '/':
        out += kind;
        return {};
    case 'b':
        out += '\b';
        return {};
    case 'f':
        out += '\f';
        return {};
    case 'n':
        out += '\n';
        return {};
    case 'r':
        out += '\r';
        return {};
    case 't':
        out += '\t';
        return {};
    case 'u':
        break;
    default:
        m_at -= 2;
        return error("an unknown escape");
    }
    // A character beyond the first plane is escaped as a pair of UTF-16 surrogates; half a pair is no
    // character, and UTF-8 cannot hold it.
    std::size_t start = m_at - 2;
    TRY_ASSIGN(unit, hex_unit());
    if (is_low_surrogate(unit) || (is_high_surrogate(unit) && !m_text.substr(m_at).starts_with("\\u"))) {
        m_at = start;
        return error("a lone UTF-16 surrogate " + hex4(unit));
    }
    if (!is_high_surrogate(unit)) {
        append_utf8(out, unit);
        return {};
    }
    m_at += 2;
    TRY_ASSIGN(low, hex_unit());
    if (!is_low_surrogate(low)) {
        m_at = start;
        return error("a lone UTF-16 surrogate " + hex4(unit));
    }
    append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    return {};
}

Result<char32_t> JsonReader::hex_unit()
{
    char32_t unit = 0;
    for (int index = 0; index < 4; ++index) {
        if (m_at == m_text.size())
            return error("the text ends inside a \\u escape");
        char digit = m_text[m_at];
        unit <<= 4;
        if (is_digit(digit))
            unit |= static_cast<char32_t>(digit - '0');
        else if (digit >= 'a' && digit <= 'f')
            unit |= static_cast<char32_t>(digit - 'a' + 10);
        else if (digit >= 'A' && digit <= 'F')
            unit |= static_cast<char32_t>(digit - 'A' + 10);
        else
            return error("a \\u escape needs four hex digits");
        ++m_at;
    }
    return unit;
}

std::size_t JsonReader::closing_quote() const
{
    // A quote closes the string unless an odd number of backslashes stands right before it.
    for (std::size_t at = m_at; at < m_text.size(); ++at) {
        const void* found = std::memchr(m_text.data() + at, '"', m_text.size() - at);
        if (found == nullptr)
            break;
        at = static_cast<std::size_t>(static_cast<const char*>(found) - m_text.data());
        std::size_t backslashes = 0;
        while (at - backslashes > m_at && m_text[at - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return at;
    }
    return m_text.size();
}

Result<nlohmann::json> JsonReader::number()
{
    // 1. The number's extent, by the grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    std::size_t start = m_at;
    auto digits = [&] {
        std::size_t first = m_at;
        while (m_at < m_text.size() && is_digit(m_text[m_at]))
            ++m_at;
        return m_at - first;
    };
    bool negative = m_at < m_text.size() && m_text[m_at] == '-';
    if (negative)
        ++m_at;
    std::size_t integer_start = m_at;
    std::size_t integer_digits = digits();
    if (integer_digits == 0) {
        m_at = start;
        return error("expected a value");
    }
    if (integer_digits > 1 && m_text[integer_start] == '0') {
        m_at = start;
        return error("a number with a leading zero");
    }
    bool whole = true;
    if (m_at < m_text.size() && m_text[m_at] == '.') {
        ++m_at;
        whole = false;
        if (digits() == 0)
            return error("expected a digit after \".\"");
    }
    if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
        ++m_at;
        whole = false;
        if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-'))
            ++m_at;
        if (digits() == 0)
            return error("expected a digit in an exponent");
    }
    // 2. Its value: a whole number as an integer while it fits, else as a floating-point number.
    const char* first = m_text.data() + start;
    const char* last = m_text.data() + m_at;
    if (whole && negative) {
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc {})
            return nlohmann::json(value);
    } else if (whole) {
        std::uint64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc {})
            return nlohmann::json(value);
    }
    // from_chars, unlike strtod, reads "." whatever the locale that the desktop set.
    double value = 0;
    if (std::from_chars(first, last, value).ec != std::errc {}) {
        m_at = start;
        return error("a number beyond the range of a double");
    }
    return nlohmann::json(value);
}

Result<nlohmann::json> JsonReader::literal(std::string_view word, nlohmann::json value)
{
    if (!m_text.substr(m_at).starts_with(word))
        return error("expected a value");
    m_at += word.size();
    return value;
}

Result<void> JsonReader::go_deeper()
{
    if (m_depth == max_depth)
        return error("values nested more than " + std::to_string(max_depth) + " deep");
    ++m_depth;
    return {};
}

void JsonReader::skip_white_space()
{
    while (m_at < m_text.size()) {
        char byte = m_text[m_at];
        if (byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r')
            return;
        ++m_at;
    }
}

tl::unexpected<std::string> JsonReader::error(std::string what) const
{
    return fail(std::move(what) + " at byte " + std::to_string(m_at));
}

Result<nlohmann::json> read_json(std::string_view text)
{
    JsonReader reader { text };
    TRY_ASSIGN(value, reader.value());
    TRY(reader.finish());
    return value;
}

}
