#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace kelvor {

using Sha256Digest = std::array<std::byte, 32>;

// The SHA-256 digest of `bytes` (FIPS 180-4).
Sha256Digest sha256(std::span<const std::byte> bytes);

// The HMAC-SHA-256 of `message` under `key` (RFC 2104); a key of any length is accepted.
Sha256Digest hmac_sha256(std::span<const std::byte> key, std::span<const std::byte> message);

}
