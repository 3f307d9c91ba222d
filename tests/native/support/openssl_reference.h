#pragma once

#include "util/hex.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <span>
#include <string>

namespace kelvor {

// SHA-256 and HMAC-SHA-256 as OpenSSL computes them, as lower-case hex: the reference that our own
// hashing is checked against, and the signer of the tests' phone requests.

inline std::string openssl_sha256_hex(std::span<const std::byte> bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr), 1);
    return hex_encode(std::as_bytes(std::span(digest).first(length)));
}

// The SHA-256 digest in standard base64 with padding, as the content security policy's hash sources write it.
inline std::string openssl_sha256_base64(std::span<const std::byte> bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
    unsigned length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr), 1);
    std::string base64(4 * ((length + 2) / 3) + 1, '\0');
    auto written
        = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest.data(), static_cast<int>(length));
    base64.resize(static_cast<std::size_t>(written));
    return base64;
}

inline std::string openssl_hmac_sha256_hex(std::span<const std::byte> key, std::span<const std::byte> message)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac;
    unsigned length = 0;
    // OpenSSL wants a key pointer even for an empty key.
    static const unsigned char no_key = 0;
    auto key_data = key.empty() ? &no_key : reinterpret_cast<const unsigned char*>(key.data());
    EXPECT_NE(HMAC(EVP_sha256(), key_data, static_cast<int>(key.size()),
                  reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(), &length),
        nullptr);
    return hex_encode(std::as_bytes(std::span(mac).first(length)));
}

}
