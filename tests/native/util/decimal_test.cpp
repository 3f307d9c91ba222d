/*
 * Checks parse_decimal_u64, which accepts only an optional single "+" and ASCII digits that fit in
 * 64 bits, giving an empty optional for anything else.
 */
#include "util/decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvor {
namespace {

TEST(ParseDecimalU64, Table)
{
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> value;
    };
    // Each row maps a text to its value or to std::nullopt; the overflow rows catch checks that
    // run only on the digit count or that let the value wrap.
    const Case cases[] = {
        { "0", 0 },
        { "7", 7 },
        { "123", 123 },
        { "+123", 123 },
        { "+0", 0 },
        { "000042", 42 },
        { "+000", 0 },
        { "18446744073709551615", 18446744073709551615u },
        { "+18446744073709551615", 18446744073709551615u },
        { "0018446744073709551615", 18446744073709551615u }, // Leading zeros do not count as overflow.
        { "18446744073709551616", std::nullopt }, // One above the top.
        { "18446744073709551620", std::nullopt }, // Overflows only in the last digit.
        { "99999999999999999999", std::nullopt },
        { "184467440737095516150", std::nullopt }, // 21 digits.
        { "36893488147419103232", std::nullopt }, // 2^65: wraps to 0 if overflow went unnoticed.
        { "", std::nullopt },
        { "+", std::nullopt },
        { "-", std::nullopt },
        { "-1", std::nullopt },
        { "-0", std::nullopt },
        { "++1", std::nullopt },
        { "+-1", std::nullopt },
        { "1+", std::nullopt },
        { " 1", std::nullopt },
        { "1 ", std::nullopt },
        { "12a", std::nullopt },
        { "0x10", std::nullopt },
        { "1e3", std::nullopt },
        { "1.0", std::nullopt },
        { "1,000", std::nullopt },
        { "\xd9\xa3", std::nullopt }, // An Arabic-Indic digit is not an ASCII digit.
        { std::string_view("1\0"
                           "2",
              3),
            std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(parse_decimal_u64(c.text), c.value);
    }
}

TEST(ParseDecimalU64, ReadsEveryPowerOfTenAndItsNeighbours)
{
    std::uint64_t power = 1;
    // power runs from 1 to 10^19, the largest power of ten a uint64_t holds; the last multiply
    // wraps harmlessly because the loop then ends.
    for (int exponent = 0; exponent <= 19; ++exponent, power *= 10) {
        // At exponent 0, power - 1 is 0, so zero is covered as well.
        for (auto value : { power - 1, power, power + 1 }) {
            SCOPED_TRACE(value);
            // std::to_string gives no sign or leading zeros, so each value must come back exactly.
            EXPECT_EQ(parse_decimal_u64(std::to_string(value)), value);
        }
    }
}

}
}
