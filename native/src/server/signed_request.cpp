#include "server/signed_request.h"

#include "util/constant_time.h"
#include "util/decimal.h"
#include "util/hex.h"
#include "util/sha256.h"

#include <string>
#include <string_view>

namespace kelvor {

namespace {

constexpr std::size_t nonce_length = 32;

// How far the phone's estimate of the server time may be off in either direction.
constexpr std::uint64_t time_window_ms = 20000;

// Exactly 32 hex digits, either letter case; the text itself, not its value, is what is remembered.
bool is_nonce_text(std::string_view nonce)
{
    if (nonce.size() != nonce_length)
        return false;
    for (std::size_t index = 0; index < nonce_length / 2; ++index) {
        if (!decode_hex_pair(nonce, index))
            return false;
    }
    return true;
}

// Session, method, target, time and nonce, each ended by a line feed, then every byte of the body.
std::string signed_text(std::string_view session, const RequestHead& head, std::string_view time,
    std::string_view nonce, std::span<const std::byte> body)
{
    std::string text;
    text.reserve(
        session.size() + head.method.size() + head.target.size() + time.size() + nonce.size() + 5 + body.size());
    for (auto part : { session, std::string_view(head.method), std::string_view(head.target), time, nonce }) {
        text.append(part);
        text.push_back('\n');
    }
    text.append(reinterpret_cast<const char*>(body.data()), body.size());
    return text;
}

bool is_within_window(std::uint64_t time, std::uint64_t server_time)
{
    auto distance = time > server_time ? time - server_time : server_time - time;
    return distance <= time_window_ms;
}

}

tl::expected<void, SignatureRefusal> check_signed_request(
    ServerShared& state, const RequestHead& head, std::span<const std::byte> body)
{
    auto refuse = [](SignatureRefusal why) { return tl::make_unexpected(why); };
    // 1. All three signing headers are there; an empty value fails below.
    if (!head.time || !head.nonce || !head.sign)
        return refuse(SignatureRefusal::MissingHeader);
    // 2. The time is "+" at most once, then digits that fit 64 bits. It stays signed as it arrived.
    auto time = parse_decimal_u64(*head.time);
    if (!time)
        return refuse(SignatureRefusal::BadTime);
    // 3. The nonce is 32 hex digits.
    if (!is_nonce_text(*head.nonce))
        return refuse(SignatureRefusal::BadNonce);
    // 4. The text that the phone signed.
    auto text = signed_text(state.session(), head, *head.time, *head.nonce, body);
    // 5. The key is copied so that no lock is held while hashing. Without a key nothing is accepted.
    auto key = state.key();
    if (key.empty())
        return refuse(SignatureRefusal::NoKey);
    // 6. The signature must be our own lower-case hex, byte for byte.
    auto expected = hex_encode(hmac_sha256(key, std::as_bytes(std::span(text))));
    if (!equal_in_constant_time(*head.sign, expected))
        return refuse(SignatureRefusal::WrongSignature);
    // 7. A request signed for another moment (a replay the nonce memory has forgotten, a phone clock far
    //    off, or a request from an earlier run) is refused.
    auto server_time = state.server_now_ms();
    if (!is_within_window(*time, server_time))
        return refuse(SignatureRefusal::OutsideTimeWindow);
    // 8. Remember the nonce, so the same request is never accepted twice.
    if (!state.record_nonce(*head.nonce, server_time))
        return refuse(SignatureRefusal::SeenNonce);
    return {};
}

}
