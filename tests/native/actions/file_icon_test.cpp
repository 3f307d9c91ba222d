/*
 * Checks that file_icon_json writes an IconImage as a compact JSON array of width, height and
 * every pixel byte, first on small hand-written images, then against nlohmann::json on random
 * bytes.
 */
#include "actions/file_icon.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <random>
#include <vector>

namespace kelvor {
namespace {

TEST(FileIconJson, CompactArrayOfWidthHeightAndEveryByte)
{
    EXPECT_EQ(file_icon_json({ 1, 1, { 255, 0, 0, 255 } }), "[1,1,[255,0,0,255]]");
    EXPECT_EQ(file_icon_json({ 2, 1, { 0, 9, 10, 99, 100, 199, 200, 255 } }), "[2,1,[0,9,10,99,100,199,200,255]]");

    // Every byte value, against an independent JSON writer.
    IconImage image { 64, 48, std::vector<std::uint8_t>(64 * 48 * 4) };
    // A fixed seed gives the same 12288 bytes (64 × 48 × 4) on every run, so a failure repeats.
    std::mt19937 random(7);
    for (auto& byte : image.pixels)
        byte = static_cast<std::uint8_t>(random());
    EXPECT_EQ(file_icon_json(image), nlohmann::json::array({ image.width, image.height, image.pixels }).dump());
}

}
}
