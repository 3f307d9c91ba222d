#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvor {

// One phone request's parsed head. The body travels beside it.
struct RequestHead {
    std::string method; // The request line up to its first space, as received.
    std::string target; // Between the first and second space: path and query, not decoded.
    std::optional<std::string> time; // Trimmed value of the last "x-kv-time" header.
    std::optional<std::string> nonce; // Trimmed value of the last "x-kv-nonce" header.
    std::optional<std::string> sign; // Trimmed value of the last "x-kv-sign" header.
    std::uint64_t content_length { 0 };
};

}
