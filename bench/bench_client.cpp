/*
 * Client side of the benchmark load tools: each exchange opens a loopback connection, sends one
 * request and reads until the server closes it. A Signer is built by make_signer from a hex key
 * and the server's /hello answer, which gives the session and the server clock. Its request()
 * signs each request over that state, and with_current_revision uses it to turn a "have=current"
 * target into a concrete revision.
 */
#include "bench_client.h"

#include "platform/socket.h"
#include "util/hex.h"
#include "util/sha256.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace kelvor::bench {

namespace {

constexpr platform::Ipv4Address loopback { { 127, 0, 0, 1 } };

}

std::optional<std::string> exchange_once(std::uint16_t port, const std::string& request)
{
    auto socket = platform::connect_tcp(loopback, port);
    if (!socket || !platform::send_all(*socket, std::as_bytes(std::span(request))))
        return std::nullopt;
    std::string answer;
    std::array<std::byte, 32768> buffer {};
    for (;;) {
        const auto count = platform::receive_some(*socket, buffer, std::chrono::seconds(10));
        // Fails if receive_some reports an error or no data within 10 s; a zero count means the
        // server closed, which ends the answer.
        if (!count || !*count)
            return std::nullopt;
        if (**count == 0)
            return answer;
        answer.append(reinterpret_cast<const char*>(buffer.data()), **count);
    }
}

std::string body_of(const std::string& answer)
{
    return answer.substr(answer.find("\r\n\r\n") + 4);
}

std::uint64_t number_member(const std::string& json, const std::string& name)
{
    const auto at = json.find("\"" + name + "\":");
    // The 3 skips the two quotes and the colon: for "rev" in {"rev":12}, parsing starts at the 12.
    return at == std::string::npos ? 0 : std::strtoull(json.c_str() + at + name.size() + 3, nullptr, 10);
}

std::string Signer::request(const std::string& target, std::uint64_t unique, const std::string& body) const
{
    const std::string method = body.empty() ? "GET" : "POST";
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Estimates the server's clock as its "now" at /hello plus local time since then.
    const std::string time = std::to_string(server_ms_at_start + static_cast<std::uint64_t>(elapsed));
    // 32 hex digits plus the terminator: run 1 and unique 5 give "0000000000000001" then
    // "0000000000000005".
    char nonce[33];
    std::snprintf(nonce, sizeof nonce, "%016llx%016llx", static_cast<unsigned long long>(run),
        static_cast<unsigned long long>(unique));
    const std::string text = session + "\n" + method + "\n" + target + "\n" + time + "\n" + nonce + "\n" + body;
    const std::string sign = hex_encode(hmac_sha256(key, std::as_bytes(std::span(text))));
    return method + " " + target + " HTTP/1.1\r\nHost: bench\r\nX-Kv-Time: " + time + "\r\nX-Kv-Nonce: " + nonce
        + "\r\nX-Kv-Sign: " + sign + "\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

std::optional<Signer> make_signer(std::uint16_t port, const std::string& key_hex)
{
    Signer signer;
    // An odd trailing digit is ignored.
    for (std::size_t index = 0; index < key_hex.size() / 2; ++index) {
        const auto byte = decode_hex_pair(key_hex, index);
        if (!byte)
            return std::nullopt;
        signer.key.push_back(*byte);
    }
    const auto hello = exchange_once(port, "GET /hello HTTP/1.1\r\n\r\n");
    if (!hello)
        return std::nullopt;
    const std::string body = body_of(*hello);
    const auto session_at = body.find("\"session\":\"");
    if (session_at == std::string::npos)
        return std::nullopt;
    // 11 is the length of "session":" with its quotes; the session is the next 32 characters.
    signer.session = body.substr(session_at + 11, 32);
    signer.server_ms_at_start = number_member(body, "now");
    signer.start = Clock::now();
    return signer;
}

std::string with_current_revision(std::uint16_t port, const Signer& signer, std::string target)
{
    constexpr std::string_view current = "have=current";
    if (!target.ends_with(current))
        return target;
    // Nonce 0 here; the load loops number their own nonces from 1. With no answer the revision
    // falls back to 0.
    const auto full = exchange_once(port, signer.request(target.substr(0, target.find('?')), 0));
    const auto revision = full ? number_member(body_of(*full), "rev") : 0;
    target.replace(target.size() - current.size(), current.size(), "have=" + std::to_string(revision));
    return target;
}

}
