// Prints seeded random inputs with the program's own SHA-256 and HMAC-SHA-256 of them, one case a line,
// so that the phone page's signer can be checked against the very code that checks its signatures:
//   sha256 <message hex> <digest hex>
//   hmac <key hex> <message hex> <mac hex>
// An empty input is written as "-". Usage: sign_vectors <seed> <count>.
#include "util/hex.h"
#include "util/sha256.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::byte> random_bytes(std::mt19937_64& random, std::size_t length)
{
    std::vector<std::byte> bytes(length);
    for (auto& byte : bytes)
        byte = static_cast<std::byte>(random() & 0xff);
    return bytes;
}

std::string field(std::span<const std::byte> bytes)
{
    return bytes.empty() ? std::string("-") : kelvor::hex_encode(bytes);
}

// The first lengths walk every byte count up to three blocks, so every padding boundary is met;
// the rest are random and longer.
std::size_t length_for(std::mt19937_64& random, int index, std::size_t walked, std::size_t longest)
{
    if (static_cast<std::size_t>(index) < walked)
        return static_cast<std::size_t>(index);
    return walked + random() % (longest - walked);
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: sign_vectors <seed> <count>\n");
        return 2;
    }
    std::mt19937_64 random(std::strtoull(argv[1], nullptr, 10));
    const int count = std::atoi(argv[2]);
    for (int index = 0; index < count; index++) {
        const auto message = random_bytes(random, length_for(random, index, 193, 2000));
        std::printf("sha256 %s %s\n", field(message).c_str(), field(kelvor::sha256(message)).c_str());
    }
    for (int index = 0; index < count; index++) {
        // Keys from empty to well past one block, where they are hashed first.
        const auto key = random_bytes(random, length_for(random, index, 140, 300));
        const auto message = random_bytes(random, random() % 300);
        std::printf("hmac %s %s %s\n", field(key).c_str(), field(message).c_str(),
            field(kelvor::hmac_sha256(key, message)).c_str());
    }
    return 0;
}
