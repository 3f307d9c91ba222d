#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

// One header line of a request: the name in lower case, the value trimmed.
struct HeaderField {
    std::string name;
    std::string value;
};

// One phone request's parsed head. The body travels beside it.
struct RequestHead {
    std::string method; // The request line up to its first space, as received.
    std::string target; // Between the first and second space: path and query, not decoded.
    std::optional<std::string> time; // Trimmed value of the last "x-kv-time" header.
    std::optional<std::string> nonce; // Trimmed value of the last "x-kv-nonce" header.
    std::optional<std::string> sign; // Trimmed value of the last "x-kv-sign" header.
    std::uint64_t content_length { 0 };
    std::vector<HeaderField> fields {}; // Every header line with a ":", in the order received.
};

// The value of the last field named `name` (in lower case), or nothing when the head has none.
inline std::optional<std::string_view> last_field(const RequestHead& head, std::string_view name)
{
    for (auto field = head.fields.rbegin(); field != head.fields.rend(); ++field) {
        if (field->name == name)
            return field->value;
    }
    return std::nullopt;
}

}
