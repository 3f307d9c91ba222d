#include "util/hex.h"
#include "util/sha256.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <bcrypt.h>
#include <random>

namespace kelvor {
namespace {

// SHA-256 and HMAC-SHA-256 as the system's CNG computes them: the reference on Windows, where there is no
// OpenSSL.
std::string cng_hex(std::span<const std::byte> key, std::span<const std::byte> message, bool hmac)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(
        &algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, hmac ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0)));
    std::array<std::byte, 32> digest {};
    // CNG wants a key pointer even for an empty key.
    static std::byte no_key {};
    auto key_data = key.empty() ? &no_key : const_cast<std::byte*>(key.data());
    EXPECT_TRUE(BCRYPT_SUCCESS(::BCryptHash(algorithm, hmac ? reinterpret_cast<PUCHAR>(key_data) : nullptr,
        hmac ? static_cast<ULONG>(key.size()) : 0, reinterpret_cast<PUCHAR>(const_cast<std::byte*>(message.data())),
        static_cast<ULONG>(message.size()), reinterpret_cast<PUCHAR>(digest.data()), 32)));
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    return hex_encode(digest);
}

TEST(WindowsHashReference, OurSha256AndHmacMatchCng)
{
    // Lengths around the 64-byte block and its padding edges, keys shorter and longer than a block.
    std::mt19937 random(20240501);
    for (std::size_t length : { 0, 1, 55, 56, 63, 64, 65, 119, 120, 1000 }) {
        for (std::size_t key_length : { 0, 16, 64, 65, 200 }) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", key " << key_length);
            std::vector<std::byte> message(length), key(key_length);
            for (auto& byte : message)
                byte = static_cast<std::byte>(random());
            for (auto& byte : key)
                byte = static_cast<std::byte>(random());
            EXPECT_EQ(hex_encode(sha256(message)), cng_hex({}, message, false));
            EXPECT_EQ(hex_encode(hmac_sha256(key, message)), cng_hex(key, message, true));
        }
    }
}

}
}
