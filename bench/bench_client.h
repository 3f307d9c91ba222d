#pragma once

// What the benchmark load generators share: one exchange per connection, as the phone makes them, and the
// signing of requests under the pairing key.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvor::bench {

using Clock = std::chrono::steady_clock;

// The whole answer to one request on a new loopback connection, or nothing when the exchange failed.
std::optional<std::string> exchange_once(std::uint16_t port, const std::string& request);

// The body of a whole answer.
std::string body_of(const std::string& answer);

// A member's number in a compact JSON text, as the server writes them; 0 when it is missing.
std::uint64_t number_member(const std::string& json, const std::string& name);

// Signs requests for one server, with a clock estimated from its "/hello" as the phone does.
struct Signer {
    std::vector<std::byte> key;
    std::string session;
    std::uint64_t server_ms_at_start { 0 };
    Clock::time_point start;
    // Tells this run's nonces from an earlier run's against the same server.
    std::uint64_t run { static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()) };

    // A signed request for `target` whose nonce is made from `unique`: a GET, or a POST of `body` when it
    // is not empty.
    std::string request(const std::string& target, std::uint64_t unique, const std::string& body = {}) const;
};

// A signer for the server on `port` under the key given as 64 hex digits; nothing when it cannot be made.
std::optional<Signer> make_signer(std::uint16_t port, const std::string& key_hex);

// `target` with a trailing "have=current" replaced by the server's current revision, asked with `signer`.
std::string with_current_revision(std::uint16_t port, const Signer& signer, std::string target);

}
