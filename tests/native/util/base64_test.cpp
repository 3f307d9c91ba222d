/*
 * Checks base64_encode against the RFC 4648 test vectors and against OpenSSL's EVP_EncodeBlock for
 * random bytes of every length from 0 to 300.
 */
#include "util/base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace kelvor {
namespace {

TEST(Base64, PublishedVectors)
{
    // RFC 4648 section 10: every padding case, one to three bytes in the last group.
    struct Case {
        std::string_view plain;
        std::string_view encoded;
    };
    // Lengths 1, 2 and 0 modulo 3 give two, one and no "=" in turn.
    const Case cases[] = { { "", "" }, { "f", "Zg==" }, { "fo", "Zm8=" }, { "foo", "Zm9v" }, { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" }, { "foobar", "Zm9vYmFy" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(base64_encode(std::as_bytes(std::span(c.plain))), c.encoded);
    }
}

TEST(Base64, MatchesOpenSslForEveryLengthAndByteValue)
{
    std::mt19937 random(7);
    for (std::size_t length = 0; length <= 300; ++length) {
        std::vector<std::byte> bytes(length);
        for (auto& byte : bytes)
            byte = static_cast<std::byte>(random() & 0xff);
        // EVP_EncodeBlock writes 4 characters per started group of 3 plus a NUL; for length 4 that
        // is 4*2+1 = 9 bytes.
        std::string expected(4 * ((length + 2) / 3) + 1, '\0');
        int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(expected.data()),
            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(length));
        // The returned count leaves out the NUL, so resizing drops it.
        expected.resize(static_cast<std::size_t>(written));
        ASSERT_EQ(base64_encode(bytes), expected) << "length " << length;
    }
}

}
}
