/*
 * Acts as the tests' phone for the server's protocol. It starts the real listener on a free port,
 * opens loopback connections, sends raw text and reads until the server closes. The request
 * helpers join session, method, target, time, nonce and body into one text and sign it with
 * OpenSSL's HMAC-SHA-256. They then lay it out as an HTTP request with the X-Kv headers.
 * expected_answer gives the exact bytes that a server answer must match.
 */
#include "phone_client.h"

#include "openssl_reference.h"
#include "server/listener.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace kelvor::test {

std::vector<std::byte> test_key(unsigned fill)
{
    return std::vector<std::byte>(32, static_cast<std::byte>(fill));
}

std::uint16_t start_test_server(std::shared_ptr<ServerShared> state, ConnectionTimes times)
{
    auto port = start_server(std::move(state), 0, times);
    EXPECT_TRUE(port.has_value()) << port.error();
    // A failed start is already recorded as a test failure; port 0 comes back so the test goes on
    // and fails at connect.
    return port.value_or(0);
}

void wait_for_active_connections(const ServerShared& state, std::size_t count)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The count is an atomic with no notification, so this polls every millisecond until the count
    // matches or 20 s pass.
    while (state.active_connections.load() != count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(state.active_connections.load(), count);
}

platform::Socket connect_to(std::uint16_t port)
{
    auto socket = platform::connect_tcp(loopback, port);
    EXPECT_TRUE(socket.has_value()) << socket.error();
    return socket ? std::move(*socket) : platform::Socket {};
}

void send_text(const platform::Socket& socket, std::string_view bytes)
{
    auto sent = platform::send_all(socket, std::as_bytes(std::span(bytes)));
    EXPECT_TRUE(sent.has_value()) << sent.error();
}

Received read_until_closed(const platform::Socket& socket, std::chrono::milliseconds patience)
{
    Received received;
    const auto until = std::chrono::steady_clock::now() + patience;
    std::array<std::byte, 65536> buffer {};
    for (;;) {
        // Each wait gets only the time left before the one deadline, so the whole read is bounded
        // by `patience` however the bytes arrive.
        const auto count = platform::receive_some(socket, buffer, until - std::chrono::steady_clock::now());
        // An error counts as a reset, an empty result as the time running out, and zero bytes as
        // an orderly close.
        if (!count) {
            received.reset = true;
            return received;
        }
        if (!*count) {
            ADD_FAILURE() << "the server did not close the connection within " << patience.count() << " ms";
            return received;
        }
        if (**count == 0)
            return received;
        received.bytes.append(reinterpret_cast<const char*>(buffer.data()), **count);
    }
}

std::string exchange(std::uint16_t port, std::string_view request)
{
    const auto socket = connect_to(port);
    send_text(socket, request);
    return read_until_closed(socket).bytes;
}

std::string expected_answer(std::string_view status, std::string_view content_type, std::string_view body)
{
    std::string answer;
    answer += "HTTP/1.1 " + std::string(status) + "\r\n";
    answer += "Content-Type: " + std::string(content_type) + "\r\n";
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    answer += "Cache-Control: no-store\r\n";
    answer += "X-Content-Type-Options: nosniff\r\n";
    answer += "Referrer-Policy: no-referrer\r\n";
    answer += "Content-Security-Policy: default-src 'self'; img-src 'self' data:; frame-ancestors 'none'\r\n";
    answer += "Connection: close\r\n";
    answer += "\r\n";
    answer += body;
    return answer;
}

std::string expected_plain_answer(std::string_view status)
{
    return expected_answer(status, "text/plain; charset=utf-8", status);
}

std::string fresh_nonce()
{
    static std::atomic<std::uint64_t> counter { 0 };
    const std::uint64_t value = ++counter;
    std::array<std::byte, 16> bytes {};
    // The counter goes big-endian into the last eight bytes, and the first byte is set to a fixed
    // value. The first call's hex therefore ends in "0000000000000001".
    for (std::size_t index = 0; index < 8; ++index)
        bytes[15 - index] = static_cast<std::byte>(value >> (8 * index));
    bytes[0] = std::byte { 0xc0 };
    return hex_encode(bytes);
}

std::string signature(std::string_view session, const std::vector<std::byte>& key, const SignedParts& parts)
{
    // Fields are joined by "\n" in this order. With method "GET", target "/deck", time "1000",
    // nonce n and no body, the text is the session followed by "\nGET\n/deck\n1000\nn\n", ending
    // in a newline.
    const std::string text = std::string(session) + "\n" + parts.method + "\n" + parts.target + "\n" + parts.time + "\n"
        + parts.nonce + "\n" + parts.body;
    return openssl_hmac_sha256_hex(key, std::as_bytes(std::span(text)));
}

std::string request_with_signature(const SignedParts& parts, std::string_view sign)
{
    std::string request = parts.method + " " + parts.target + " HTTP/1.1\r\nHost: phone\r\n";
    request += "X-Kv-Time: " + parts.time + "\r\nX-Kv-Nonce: " + parts.nonce + "\r\n";
    request += "X-Kv-Sign: " + std::string(sign) + "\r\n";
    // A Content-Length line is written only when there is a body, so a GET's head ends right after
    // the signature line.
    if (!parts.body.empty())
        request += "Content-Length: " + std::to_string(parts.body.size()) + "\r\n";
    return request + "\r\n" + parts.body;
}

std::string signed_request(std::string_view session, const std::vector<std::byte>& key, const SignedParts& parts)
{
    return request_with_signature(parts, signature(session, key, parts));
}

std::string signed_request_now(const ServerShared& state, const std::vector<std::byte>& key, std::string method,
    std::string target, std::string body)
{
    return signed_request(state.session(), key,
        { std::move(method), std::move(target), std::to_string(state.server_now_ms()), fresh_nonce(),
            std::move(body) });
}

std::string phone_file_text(std::string_view name)
{
    // The file is read in binary mode so its bytes stay as stored; a missing file fails the test
    // and gives empty text.
    std::ifstream file(std::string(KELVOR_SOURCE_DIR) + "/web/phone/" + std::string(name), std::ios::binary);
    EXPECT_TRUE(file.good()) << "no phone file " << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}
