/*
 * Computes SHA-256 digests and HMAC-SHA-256 tags. A running hasher collects input into 64-byte
 * blocks and compresses each full block into eight state words. On finish it pads the tail,
 * appends the message length in bits, and writes the state out big-endian. sha256 feeds one span
 * through a fresh hasher. hmac_sha256 folds the key into one block and runs two hashers: the inner
 * one over the padded key and the message, the outer one over the other padded key and the inner
 * digest. Each hasher is updated any number of times, then finished once.
 */
#include "util/sha256.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace kelvor {

namespace {

constexpr std::size_t block_size = 64;

constexpr std::array<std::uint32_t, 64> round_constants = {
    0x428a2f98,
    0x71374491,
    0xb5c0fbcf,
    0xe9b5dba5,
    0x3956c25b,
    0x59f111f1,
    0x923f82a4,
    0xab1c5ed5, //
    0xd807aa98,
    0x12835b01,
    0x243185be,
    0x550c7dc3,
    0x72be5d74,
    0x80deb1fe,
    0x9bdc06a7,
    0xc19bf174, //
    0xe49b69c1,
    0xefbe4786,
    0x0fc19dc6,
    0x240ca1cc,
    0x2de92c6f,
    0x4a7484aa,
    0x5cb0a9dc,
    0x76f988da, //
    0x983e5152,
    0xa831c66d,
    0xb00327c8,
    0xbf597fc7,
    0xc6e00bf3,
    0xd5a79147,
    0x06ca6351,
    0x14292967, //
    0x27b70a85,
    0x2e1b2138,
    0x4d2c6dfc,
    0x53380d13,
    0x650a7354,
    0x766a0abb,
    0x81c2c92e,
    0x92722c85, //
    0xa2bfe8a1,
    0xa81a664b,
    0xc24b8b70,
    0xc76c51a3,
    0xd192e819,
    0xd6990624,
    0xf40e3585,
    0x106aa070, //
    0x19a4c116,
    0x1e376c08,
    0x2748774c,
    0x34b0bcb5,
    0x391c0cb3,
    0x4ed8aa4a,
    0x5b9cca4f,
    0x682e6ff3, //
    0x748f82ee,
    0x78a5636f,
    0x84c87814,
    0x8cc70208,
    0x90befffa,
    0xa4506ceb,
    0xbef9a3f7,
    0xc67178f2,
};

constexpr std::array<std::uint32_t, 8> initial_state = {
    0x6a09e667,
    0xbb67ae85,
    0x3c6ef372,
    0xa54ff53a,
    0x510e527f,
    0x9b05688c,
    0x1f83d9ab,
    0x5be0cd19,
};

// A running SHA-256 computation, so that HMAC can hash its pad block and the message without joining them.
class Sha256 {
public:
    void update(std::span<const std::byte> bytes)
    {
        // The total counts every byte given, before any buffering, because finish encodes it as
        // the message length.
        m_total_bytes += bytes.size();
        // 1. Top up a partly filled block first.
        if (m_buffered > 0) {
            // For example, with 60 bytes buffered and 10 given, 4 are taken to complete the block
            // and the other 6 go on to step 2.
            auto taken = std::min(block_size - m_buffered, bytes.size());
            std::copy_n(bytes.begin(), taken, m_buffer.begin() + m_buffered);
            m_buffered += taken;
            bytes = bytes.subspan(taken);
            if (m_buffered < block_size)
                return;
            compress(m_buffer.data());
            m_buffered = 0;
        }
        // 2. Hash whole blocks straight from the input, then keep the rest for later.
        while (bytes.size() >= block_size) {
            compress(bytes.data());
            bytes = bytes.subspan(block_size);
        }
        // Fewer than 64 bytes remain here, so they always fit the buffer from its start.
        std::copy(bytes.begin(), bytes.end(), m_buffer.begin());
        m_buffered = bytes.size();
    }

    Sha256Digest finish()
    {
        // 1. Pad with 0x80 and zeros so that 8 bytes remain in the last block, then the length in bits.
        auto bit_length = m_total_bytes * 8;
        // There is always room for the 0x80, since update leaves at most 63 bytes buffered.
        m_buffer[m_buffered++] = std::byte { 0x80 };
        // Once more than 56 bytes are used, the 8-byte length cannot fit. For example, 60 buffered
        // bytes become 61, so this block is zero-filled and compressed, and the length goes into a
        // further block of zeros.
        if (m_buffered > block_size - 8) {
            std::fill(m_buffer.begin() + m_buffered, m_buffer.end(), std::byte { 0 });
            compress(m_buffer.data());
            m_buffered = 0;
        }
        std::fill(m_buffer.begin() + m_buffered, m_buffer.end() - 8, std::byte { 0 });
        // The bit count is stored big-endian: index 0 puts its lowest byte in the block's last
        // position.
        for (int index = 0; index < 8; ++index)
            m_buffer[block_size - 1 - index] = static_cast<std::byte>(bit_length >> (8 * index));
        compress(m_buffer.data());
        // 2. The state words, big-endian, are the digest.
        Sha256Digest digest;
        for (std::size_t word = 0; word < 8; ++word) {
            for (std::size_t index = 0; index < 4; ++index)
                digest[4 * word + index] = static_cast<std::byte>(m_state[word] >> (24 - 8 * index));
        }
        return digest;
    }

private:
    void compress(const std::byte* block)
    {
        // 1. The message schedule.
        std::array<std::uint32_t, 64> schedule;
        for (std::size_t index = 0; index < 16; ++index) {
            auto byte_at
                = [&](std::size_t offset) { return std::to_integer<std::uint32_t>(block[4 * index + offset]); };
            // Each of the first 16 schedule words is four block bytes read big-endian.
            schedule[index] = byte_at(0) << 24 | byte_at(1) << 16 | byte_at(2) << 8 | byte_at(3);
        }
        for (std::size_t index = 16; index < 64; ++index) {
            auto before_15 = schedule[index - 15];
            auto before_2 = schedule[index - 2];
            auto sigma0 = std::rotr(before_15, 7) ^ std::rotr(before_15, 18) ^ (before_15 >> 3);
            auto sigma1 = std::rotr(before_2, 17) ^ std::rotr(before_2, 19) ^ (before_2 >> 10);
            // These sums, like those in the rounds, wrap modulo 2^32 as unsigned 32-bit
            // arithmetic.
            schedule[index] = schedule[index - 16] + sigma0 + schedule[index - 7] + sigma1;
        }
        // 2. The 64 rounds over a copy of the state.
        auto [a, b, c, d, e, f, g, h] = m_state;
        for (std::size_t index = 0; index < 64; ++index) {
            auto sum1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
            auto choose = (e & f) ^ (~e & g);
            auto temp1 = h + sum1 + choose + round_constants[index] + schedule[index];
            auto sum0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
            auto majority = (a & b) ^ (a & c) ^ (b & c);
            auto temp2 = sum0 + majority;
            h = g;
            g = f;
            f = e;
            e = d + temp1;
            d = c;
            c = b;
            b = a;
            a = temp1 + temp2;
        }
        // 3. Add the result into the state.
        const std::array<std::uint32_t, 8> rounds = { a, b, c, d, e, f, g, h };
        // Adding rather than replacing chains each block onto the state left by all blocks before
        // it.
        for (std::size_t word = 0; word < 8; ++word)
            m_state[word] += rounds[word];
    }

    std::array<std::uint32_t, 8> m_state { initial_state };
    std::array<std::byte, block_size> m_buffer {};
    // Between calls this stays below 64, because update compresses a block as soon as it fills.
    std::size_t m_buffered { 0 };
    std::uint64_t m_total_bytes { 0 };
};

// The key as one block: hashed first when longer than a block, then filled with zero bytes.
std::array<std::byte, block_size> key_block(std::span<const std::byte> key)
{
    std::array<std::byte, block_size> block {};
    // A key of exactly 64 bytes is used as it stands. Only a longer key is replaced by its 32-byte
    // digest, which leaves the rest of the block zero.
    if (key.size() > block_size) {
        auto digest = sha256(key);
        std::copy(digest.begin(), digest.end(), block.begin());
        return block;
    }
    std::copy(key.begin(), key.end(), block.begin());
    return block;
}

// Takes the block by value, so the same key block can be combined with each pad in turn,
// unchanged.
std::array<std::byte, block_size> xor_block(std::array<std::byte, block_size> block, std::byte pad)
{
    for (auto& byte : block)
        byte ^= pad;
    return block;
}

}

Sha256Digest sha256(std::span<const std::byte> bytes)
{
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

Sha256Digest hmac_sha256(std::span<const std::byte> key, std::span<const std::byte> message)
{
    // 1. The inner hash: the key block XOR 0x36, then the message.
    auto block = key_block(key);
    Sha256 inner;
    inner.update(xor_block(block, std::byte { 0x36 }));
    inner.update(message);
    auto inner_digest = inner.finish();
    // 2. The outer hash: the key block XOR 0x5c, then the inner digest.
    Sha256 outer;
    outer.update(xor_block(block, std::byte { 0x5c }));
    // The outer hash takes the 32-byte inner digest, not the message itself.
    outer.update(inner_digest);
    return outer.finish();
}

}
