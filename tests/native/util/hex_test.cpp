/*
 * Tests hex_encode and append_hex, which write two lower-case digits per byte, and
 * decode_hex_pair, which reads the pair at a given pair index in either case.
 */
#include "util/hex.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvor {
namespace {

// Builds bytes from plain integers, so the cases below can be written as literals.
std::vector<std::byte> bytes_of(std::initializer_list<unsigned> values)
{
    std::vector<std::byte> bytes;
    for (auto value : values)
        bytes.push_back(static_cast<std::byte>(value));
    return bytes;
}

TEST(Hex, EncodesLowerCaseWithLeadingZeros)
{
    EXPECT_EQ(hex_encode(bytes_of({ 0x00, 0x0a, 0xab, 0xff, 0x10 })), "000aabff10");
    EXPECT_EQ(hex_encode({}), "");
    std::string text = "key=";
    // append_hex adds to the end and keeps what is already in the text.
    append_hex(bytes_of({ 0x01, 0xfe }), text);
    EXPECT_EQ(text, "key=01fe");
}

TEST(Hex, EncodesEveryByteValue)
{
    std::vector<std::byte> all;
    for (unsigned value = 0; value < 256; ++value)
        all.push_back(static_cast<std::byte>(value));
    auto text = hex_encode(all);
    // Each of the 256 bytes takes two characters: 256 * 2 = 512.
    ASSERT_EQ(text.size(), 512u);
    for (std::size_t index = 0; index < all.size(); ++index)
        EXPECT_EQ(decode_hex_pair(text, index), all[index]) << "byte " << index;
}

TEST(Hex, DecodesPairs)
{
    struct Case {
        std::string_view text;
        std::size_t index;
        std::optional<unsigned> value;
    };
    const Case cases[] = {
        { "0a", 0, 0x0a },
        { "FF", 0, 0xff },
        { "aBcD", 1, 0xcd },
        { "00ff", 1, 0xff },
        { "0g", 0, std::nullopt },
        { "g0", 0, std::nullopt },
        { " 1", 0, std::nullopt },
        { "+1", 0, std::nullopt },
        { "abc", 1, std::nullopt }, // A lone digit at the end is no pair.
        { "ab", 1, std::nullopt },
        { "", 0, std::nullopt },
        { "\xc3\xa9", 0, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" pair " << c.index);
        auto decoded = decode_hex_pair(c.text, c.index);
        ASSERT_EQ(decoded.has_value(), c.value.has_value());
        if (decoded) {
            EXPECT_EQ(std::to_integer<unsigned>(*decoded), *c.value);
        }
    }
}

}
}
