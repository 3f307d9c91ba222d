#include "platform/premultiplied_bgra.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvor::platform {
namespace {

TEST(ConvertPremultipliedBgra, Table)
{
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bgra;
        std::vector<std::uint8_t> rgba;
    };
    const Case cases[] = {
        { "every alpha 0: opaque, only blue and red swapped", { 1, 2, 3, 0, 40, 50, 60, 0 },
            { 3, 2, 1, 255, 60, 50, 40, 255 } },
        { "alpha 128, colour 64: 127.5 drops its fraction", { 64, 64, 64, 128 }, { 127, 127, 127, 128 } },
        { "alpha 1: every colour from 1 up becomes 255", { 1, 0, 200, 1 }, { 255, 0, 255, 1 } },
        { "colours above alpha are held at 255", { 200, 10, 100, 100 }, { 255, 25, 255, 100 } },
        { "alpha 254", { 254, 127, 0, 254 }, { 0, 127, 255, 254 } },
        { "alpha 255 keeps the colours", { 10, 20, 30, 255 }, { 30, 20, 10, 255 } },
        { "alpha 0 beside a visible pixel keeps its colours and stays invisible", { 9, 8, 7, 0, 0, 0, 0, 255 },
            { 7, 8, 9, 0, 0, 0, 0, 255 } },
        { "no pixels", {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pixels = c.bgra;
        convert_premultiplied_bgra(pixels);
        EXPECT_EQ(pixels, c.rgba);
    }
}

// Icon resources keep their colours whatever the alpha: only blue and red change places.
TEST(ConvertStraightBgra, Table)
{
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bgra;
        std::vector<std::uint8_t> rgba;
    };
    const Case cases[] = {
        { "every alpha 0: opaque", { 1, 2, 3, 0, 40, 50, 60, 0 }, { 3, 2, 1, 255, 60, 50, 40, 255 } },
        { "half transparent: the colours stay", { 0x17, 0x17, 0x17, 128 }, { 0x17, 0x17, 0x17, 128 } },
        { "colours above alpha stay", { 200, 10, 100, 100 }, { 100, 10, 200, 100 } },
        { "alpha 0 beside a visible pixel stays invisible", { 9, 8, 7, 0, 0x2e, 0x6a, 0xf2, 255 },
            { 7, 8, 9, 0, 0xf2, 0x6a, 0x2e, 255 } },
        { "no pixels", {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pixels = c.bgra;
        convert_bgra(pixels, BitmapAlpha::Straight);
        EXPECT_EQ(pixels, c.rgba);
    }
}

}
}
