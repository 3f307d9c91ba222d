/*
 * Checks sha256 and hmac_sha256 two ways: against fixed published digests, and against the
 * openssl_reference helpers on generated inputs. Every digest is compared as hex text from
 * hex_encode, so a failure prints both values readably. The generated tests seed their own
 * generator with a constant, so each run repeats the same inputs, and they test the boundary
 * lengths before any random ones.
 */
#include "util/sha256.h"

#include "openssl_reference.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kelvor {
namespace {

// Views the text's own bytes without copying, so the span is only valid while the text's storage
// lives.
std::span<const std::byte> bytes_of(std::string_view text)
{
    return std::as_bytes(std::span(text));
}

// Each of the count bytes is value cast to std::byte, which keeps only its low eight bits.
std::vector<std::byte> repeated(unsigned value, std::size_t count)
{
    return std::vector<std::byte>(count, static_cast<std::byte>(value));
}

TEST(Sha256, PublishedVectors)
{
    struct Case {
        std::string name;
        std::string message;
        std::string_view digest;
    };
    const Case cases[] = {
        { "empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { "896 bits",
            "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqr"
            "stnopq"
            "rstu",
            "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1" },
        { "one million a", std::string(1'000'000, 'a'),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    // SCOPED_TRACE labels any failure inside the loop with the case name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex_encode(sha256(bytes_of(c.message))), c.digest);
    }
}

TEST(HmacSha256, PublishedVectors)
{
    struct Case {
        std::string name;
        std::vector<std::byte> key;
        std::vector<std::byte> message;
        std::string_view mac; // Case 5 publishes only the first 16 bytes.
    };
    // Bytes 0x01 through 0x19, 25 in all.
    std::vector<std::byte> counting_key;
    for (unsigned value = 1; value <= 25; ++value)
        counting_key.push_back(static_cast<std::byte>(value));
    // Copies the bytes because Case owns its key and message as vectors rather than viewing a
    // temporary.
    auto bytes = [](std::string_view text) {
        auto span = bytes_of(text);
        return std::vector<std::byte>(span.begin(), span.end());
    };
    const Case cases[] = {
        { "case 1", repeated(0x0b, 20), bytes("Hi There"),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7" },
        { "case 2", bytes("Jefe"), bytes("what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843" },
        { "case 3", repeated(0xaa, 20), repeated(0xdd, 50),
            "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe" },
        { "case 4", counting_key, repeated(0xcd, 50),
            "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b" },
        { "case 5", repeated(0x0c, 20), bytes("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b" },
        { "case 6", repeated(0xaa, 131), bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54" },
        { "case 7", repeated(0xaa, 131),
            bytes("This is a test using a larger than block-size key and a larger than block-size data. The key "
                  "needs "
                  "to be hashed before being used by the HMAC algorithm."),
            "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing only the first c.mac.size() hex digits checks all 64 for the full cases and
        // the first 32 digits, 16 bytes, for case 5.
        auto mac = hex_encode(hmac_sha256(c.key, c.message));
        EXPECT_EQ(mac.substr(0, c.mac.size()), c.mac);
    }
}

// Bytes come from the caller's generator, so the data depends on the seed and on how many values
// were drawn before.
std::vector<std::byte> random_bytes(std::mt19937& random, std::size_t count)
{
    std::uniform_int_distribution<unsigned> byte_value(0, 255);
    std::vector<std::byte> bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<std::byte>(byte_value(random));
    return bytes;
}

// Lengths around the points where padding spills into a second block or a key gets hashed first.
const std::size_t boundary_lengths[] = { 0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129 };

TEST(Sha256, AgreesWithOpenSsl)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> length(0, 300);
    // With SHA-256's 64-byte blocks, 55 bytes plus the 0x80 marker and 8 length bytes make exactly
    // 64, one block, while 56 makes 65 and needs a second block.
    std::vector<std::size_t> lengths(std::begin(boundary_lengths), std::end(boundary_lengths));
    for (int round = 0; round < 300; ++round)
        lengths.push_back(length(random));
    // All lengths are drawn before any message bytes, so the bytes of each message follow the
    // whole list of lengths.
    for (auto size : lengths) {
        auto message = random_bytes(random, size);
        SCOPED_TRACE(testing::Message() << "message " << hex_encode(message));
        EXPECT_EQ(hex_encode(sha256(message)), openssl_sha256_hex(message));
    }
}

TEST(HmacSha256, AgreesWithOpenSsl)
{
    std::mt19937 random(1104);
    std::uniform_int_distribution<std::size_t> length(0, 300);
    std::vector<std::pair<std::size_t, std::size_t>> sizes; // Key length, message length.
    // Every pair of the 13 boundary lengths, 169 in all, so keys of 64 bytes and of 65, one past
    // the block size and hashed first, meet each padding case of the message.
    for (auto key_size : boundary_lengths) {
        for (auto message_size : boundary_lengths)
            sizes.emplace_back(key_size, message_size);
    }
    for (int round = 0; round < 300; ++round)
        sizes.emplace_back(length(random), length(random));
    for (auto [key_size, message_size] : sizes) {
        // Key and message come from the same generator, the key first, so each key's bytes differ
        // from its message's.
        auto key = random_bytes(random, key_size);
        auto message = random_bytes(random, message_size);
        SCOPED_TRACE(testing::Message() << "key " << hex_encode(key) << " message " << hex_encode(message));
        EXPECT_EQ(hex_encode(hmac_sha256(key, message)), openssl_hmac_sha256_hex(key, message));
    }
}

}
}
