#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor::testing_support {

namespace detail {

inline std::uint32_t crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

inline void append_u32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(value >> shift & 0xFF);
}

inline void append_chunk(std::string& png, std::string_view type, std::string_view data)
{
    append_u32(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type) + std::string(data);
    png += typed;
    append_u32(png, crc32(typed));
}

// A zlib stream of stored (uncompressed) blocks: valid for any reader, and needs no compressor.
inline std::string stored_zlib(std::string_view data)
{
    std::string out = "\x78\x01";
    std::uint32_t sum_a = 1;
    std::uint32_t sum_b = 0;
    for (unsigned char byte : data) {
        sum_a = (sum_a + byte) % 65521;
        sum_b = (sum_b + sum_a) % 65521;
    }
    do {
        const std::size_t length = std::min<std::size_t>(data.size(), 65535);
        const bool last = length == data.size();
        const auto ones_complement = static_cast<std::uint16_t>(~length);
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(length & 0xFF);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(ones_complement & 0xFF);
        out += static_cast<char>(ones_complement >> 8);
        out.append(data.substr(0, length));
        data.remove_prefix(length);
    } while (!data.empty());
    append_u32(out, sum_b << 16 | sum_a);
    return out;
}

}

// A PNG file of 8-bit RGBA (`channels` 4) or RGB (`channels` 3) pixels, rows from the top.
inline std::string encode_png(
    std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels, int channels)
{
    std::string header;
    detail::append_u32(header, width);
    detail::append_u32(header, height);
    header += '\x08'; // bits per sample
    header += static_cast<char>(channels == 4 ? 6 : 2); // colour type: RGBA or RGB
    header += std::string(3, '\0'); // deflate, adaptive filtering, no interlace
    std::string rows;
    const std::size_t row_size = std::size_t(width) * channels;
    for (std::uint32_t row = 0; row < height; ++row) {
        rows += '\0'; // no filter
        rows.append(reinterpret_cast<const char*>(pixels.data()) + row * row_size, row_size);
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    detail::append_chunk(png, "IHDR", header);
    detail::append_chunk(png, "IDAT", detail::stored_zlib(rows));
    detail::append_chunk(png, "IEND", "");
    return png;
}

}
