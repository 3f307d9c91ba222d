#pragma once

#include "server/byte_source.h"
#include "server/connection_times.h"
#include "server/request_head.h"
#include "server/request_refusal.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace kelvor {

// Bytes of the whole head, request line to blank line, line ends included.
constexpr std::size_t head_limit = 8192;
// Bytes of a body; the phone sends at most a button id.
constexpr std::uint64_t body_limit = 200;

// How large a request may be. The defaults are the phone's; a reader of larger requests passes its own.
struct RequestLimits {
    std::size_t head_bytes { head_limit }; // The whole head, request line to blank line, line ends included.
    std::uint64_t body_bytes { body_limit };
};

// One request as read: its head and exactly the announced body.
struct Request {
    RequestHead head;
    std::vector<std::byte> body;
};

// Reads one request from the source: the head under its size limit, then the body under its own, both
// before the request deadline.
[[nodiscard]] tl::expected<Request, RequestRefusal> read_request(
    ByteSource& source, ConnectionTimes times, RequestLimits limits = {});

// Parses the head's lines, each without its line end, the request line first.
[[nodiscard]] tl::expected<RequestHead, RequestRefusal> parse_head(std::span<const std::string> lines);

}
