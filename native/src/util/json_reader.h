#pragma once

#include "util/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

// Reads JSON text (RFC 8259) in one pass, writing each string straight into the value that keeps it. The
// bridge's messages carry the deck and its view, many megabytes each, as strings inside the message;
// nlohmann's own parser takes every character of a string through two buffers of its own before the value
// gets a third copy, which made reading a message most of a save's time and triple its memory.
//
// The values read are those nlohmann's parser gives: a number without fraction or exponent is unsigned, or
// signed with a minus, and a floating-point number when it does not fit; a repeated key keeps its last
// value. Unlike there, a number beyond the range of a double is refused rather than read as infinite or 0. Strings must
// be UTF-8, and a \u escape of a UTF-16 surrogate must be one half of a pair. An error says what is wrong and at which
// byte of the text.
class JsonReader {
public:
    // Reads from `text`, which must outlive the reader.
    explicit JsonReader(std::string_view text);

    // The whole value that starts at the current position.
    [[nodiscard]] Result<nlohmann::json> value();
    // Whether the next value is an object, so that it can be read member by member.
    bool at_object();
    // Steps into the object that starts at the current position.
    [[nodiscard]] Result<void> enter_object();
    // The next key of the object entered last, with its ":" read, so that the member's value comes next;
    // nothing at the end of that object, which is then left.
    [[nodiscard]] Result<std::optional<std::string>> next_key();
    // Fails unless only white space is left.
    [[nodiscard]] Result<void> finish();

private:
    Result<nlohmann::json> array();
    Result<nlohmann::json> object();
    Result<std::string> string();
    Result<nlohmann::json> number();
    Result<nlohmann::json> literal(std::string_view word, nlohmann::json value);
    Result<void> escape(std::string& out);
    Result<char32_t> hex_unit();
    // The byte offset of the string's closing quote; the text's end when it has none.
    std::size_t closing_quote() const;
    Result<void> go_deeper();
    void skip_white_space();
    tl::unexpected<std::string> error(std::string what) const;

    std::string_view m_text;
    std::size_t m_at { 0 };
    std::vector<bool> m_entered; // For each object entered and not yet left: whether a member was read.
    std::size_t m_depth { 0 };
};

// The whole of `text` as one JSON value.
[[nodiscard]] Result<nlohmann::json> read_json(std::string_view text);

}
