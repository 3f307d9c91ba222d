#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvor {

// Text built in a buffer of its own, for code that must not touch the heap, such as a crash handler, where
// the heap may be what broke. What does not fit is cut off.
template <std::size_t Capacity> class FixedText {
public:
    FixedText& append(std::string_view piece)
    {
        const auto count = std::min(piece.size(), Capacity - m_length);
        std::copy_n(piece.data(), count, m_text.data() + m_length);
        m_length += count;
        return *this;
    }

    // The number in decimal.
    FixedText& append_decimal(long long value) { return append_number(value, 10); }

    // The number as "0x" and lower-case hex digits, without leading zeros.
    FixedText& append_hex(std::uintptr_t value) { return append("0x").append_number(value, 16); }

    std::string_view view() const { return { m_text.data(), m_length }; }

private:
    template <typename Number> FixedText& append_number(Number value, int base)
    {
        std::array<char, 24> digits {};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, base).ptr;
        return append({ digits.data(), static_cast<std::size_t>(end - digits.data()) });
    }

    std::array<char, Capacity> m_text {};
    std::size_t m_length { 0 };
};

}
