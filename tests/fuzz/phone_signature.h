#pragma once

#include "server/request_head.h"
#include "server/sha256.h"
#include "util/hex.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor::fuzz {

// The signature that a paired phone with `key` sends for `head` and `body` in the session `session`.
inline std::string phone_signature(
    const std::vector<std::byte>& key, std::string_view session, const RequestHead& head, std::string_view body)
{
    auto text = std::string(session) + "\n" + head.method + "\n" + head.target + "\n" + head.time.value_or("") + "\n"
        + head.nonce.value_or("") + "\n" + std::string(body);
    return hex_encode(hmac_sha256(key, std::as_bytes(std::span(text))));
}

}
