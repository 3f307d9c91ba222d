#pragma once

#include "server/byte_source.h"
#include "server/connection_times.h"
#include "server/request_refusal.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace kelvor {

// Reads one request from a byte source through an 8192-byte buffer, so that bytes that came with the head
// serve the body first. Every wait ends at the request deadline, counted from when the reader was made,
// so that a peer that trickles its bytes cannot keep its connection for long.
class BufferedReader {
public:
    BufferedReader(ByteSource& source, ConnectionTimes times);

    // The bytes up to and including the next LF, at most `limit` of them; fewer when the peer ends its
    // sending first; empty when it has ended or `limit` is 0.
    tl::expected<std::string, RequestRefusal> read_line(std::size_t limit);
    // Exactly `count` bytes; a peer that ends its sending before is closed silently.
    tl::expected<std::vector<std::byte>, RequestRefusal> read_exact(std::size_t count);
    // True when more than the request deadline has passed since the reader was made.
    bool is_past_deadline() const;

private:
    // Refills the empty buffer; gives the count read, 0 at the end of the peer's sending.
    tl::expected<std::size_t, RequestRefusal> fill();
    // How a wait that ran out ends: silence for a whole time-out, or else a request that came too slowly.
    RequestRefusal refusal_for_time_out() const;
    std::span<const std::byte> buffered() const;

    ByteSource& m_source;
    const ConnectionTimes m_times;
    const std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_last_progress;
    std::array<std::byte, 8192> m_buffer {};
    std::size_t m_begin { 0 };
    std::size_t m_end { 0 };
};

}
