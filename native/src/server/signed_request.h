#pragma once

#include "server/request_head.h"
#include "server/server_shared.h"

#include <cstddef>
#include <span>

#include <tl/expected.hpp>

namespace kelvor {

// Why a signed request was refused, in the order of the checks.
enum class SignatureRefusal {
    MissingHeader, // One of the time, nonce and signature headers is not there.
    BadTime, // The time is not "+" at most once, then digits that fit 64 bits.
    BadNonce, // The nonce is not 32 hex digits.
    NoKey, // The program holds no pairing key.
    WrongSignature, // The signature is not the one that the pairing key makes, in lower-case hex.
    OutsideTimeWindow, // The time is more than 20000 ms from the server clock.
    SeenNonce, // The nonce was accepted before.
};

// Accepts the request when it carries a valid signature under the pairing key, a time within 20000 ms of the
// server clock and a nonce not seen before; only then are the nonce and the last contact recorded.
[[nodiscard]] tl::expected<void, SignatureRefusal> check_signed_request(
    ServerShared& state, const RequestHead& head, std::span<const std::byte> body);

}
