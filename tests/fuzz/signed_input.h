#pragma once

#include "server/request_head.h"
#include "util/hex.h"
#include "util/sha256.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the targets that sign their requests share: the phone's key, the way their inputs are cut into a
// request's parts, and the phone's signature.
namespace kelvor::fuzz {

// The pairing key of the server and of the phone that signs.
inline std::vector<std::byte> fixed_key()
{
    return std::vector<std::byte>(32, std::byte { 0x42 });
}

// The text of `rest` up to its first line feed, which is taken from `rest` with that line feed.
inline std::string_view take_field(std::string_view& rest)
{
    auto end = rest.find('\n');
    auto field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view {} : rest.substr(end + 1);
    return field;
}

// The signature that the phone with `fixed_key` sends for `head` and `body` in the session `session`.
inline std::string phone_signature(std::string_view session, const RequestHead& head, std::string_view body)
{
    auto text = std::string(session) + "\n" + head.method + "\n" + head.target + "\n" + head.time.value_or("") + "\n"
        + head.nonce.value_or("") + "\n" + std::string(body);
    return hex_encode(hmac_sha256(fixed_key(), std::as_bytes(std::span(text))));
}

}
