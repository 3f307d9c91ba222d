#pragma once

#include "platform/socket.h"
#include "server/connection_times.h"
#include "server/server_shared.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor::test {

constexpr platform::Ipv4Address loopback { { 127, 0, 0, 1 } };
constexpr std::string_view test_session = "00112233445566778899aabbccddeeff";

// A 32-byte pairing key of one repeated byte.
std::vector<std::byte> test_key(unsigned fill = 0x5a);

// Starts the real listener for `state` on a port the system chooses and gives that port. The server runs
// until the test process ends, as it does in the program.
std::uint16_t start_test_server(std::shared_ptr<ServerShared> state, ConnectionTimes times = {});

// Waits until the state counts `count` open connections, and fails the test when that takes over 20 s.
// Reading the count also orders the connection threads' work before what the test does next.
void wait_for_active_connections(const ServerShared& state, std::size_t count);

// A connection to the test server.
platform::Socket connect_to(std::uint16_t port);

// Sends all of `bytes` on the connection.
void send_text(const platform::Socket& socket, std::string_view bytes);

// What the peer sent until it closed, and whether it closed with a reset rather than an orderly end.
struct Received {
    std::string bytes;
    bool reset { false };
};
// Reads until the peer closes; fails the test when it has not closed within `patience`, which is generous
// because a loaded machine running the tests under ThreadSanitizer is slow.
Received read_until_closed(
    const platform::Socket& socket, std::chrono::milliseconds patience = std::chrono::seconds(20));

// Sends one request on a new connection and gives the whole answer, up to the server's close.
std::string exchange(std::uint16_t port, std::string_view request);

// The exact bytes of an answer with these parts: the status line, the eight head lines, the body.
std::string expected_answer(std::string_view status, std::string_view content_type, std::string_view body);
// An answer of 400, 401, 404 or 413, whose body is its status text.
std::string expected_plain_answer(std::string_view status);

// The parts of a signed request as the phone makes them.
struct SignedParts {
    std::string method { "GET" };
    std::string target { "/deck" };
    std::string time;
    std::string nonce;
    std::string body;
};
// A fresh nonce of 32 lower-case hex digits, different on every call.
std::string fresh_nonce();
// The lower-case hex HMAC-SHA-256, computed by OpenSSL, of the parts' signed text under `key` for `session`.
std::string signature(std::string_view session, const std::vector<std::byte>& key, const SignedParts& parts);
// The whole request text of the parts with this "X-Kv-Sign" value.
std::string request_with_signature(const SignedParts& parts, std::string_view sign);
// The whole request text, signed under `key` for `session`.
std::string signed_request(std::string_view session, const std::vector<std::byte>& key, const SignedParts& parts);
// A signed request for the state's session and server time, with a fresh nonce.
std::string signed_request_now(const ServerShared& state, const std::vector<std::byte>& key, std::string method,
    std::string target, std::string body = {});

// The bytes of a phone page file as it stands in the source folder.
std::string phone_file_text(std::string_view name);

}
