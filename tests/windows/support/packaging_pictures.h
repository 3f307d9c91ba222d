#pragma once

#include "platform/icon_image.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

// The packaging pictures that the program's icon group is made of, decoded at build time by embed_icon (see
// cmake/windows.cmake), to compare with what the system reads from the icon.
namespace kelvor::platform {
std::optional<IconImage> packaging_picture_16();
std::optional<IconImage> packaging_picture_24();
std::optional<IconImage> packaging_picture_32();
std::optional<IconImage> packaging_picture_48();
std::optional<IconImage> packaging_picture_64();
std::optional<IconImage> packaging_picture_128();
std::optional<IconImage> packaging_picture_256();
}

namespace kelvor::testing_support {

struct PackagingPicture {
    int side;
    std::optional<IconImage> (*decoded)();
};

// Every size that an icon can hold, smallest first.
inline constexpr PackagingPicture packaging_pictures[] = {
    { 16, &platform::packaging_picture_16 },
    { 24, &platform::packaging_picture_24 },
    { 32, &platform::packaging_picture_32 },
    { 48, &platform::packaging_picture_48 },
    { 64, &platform::packaging_picture_64 },
    { 128, &platform::packaging_picture_128 },
    { 256, &platform::packaging_picture_256 },
};

// Whether two pictures have the same size and pixels; on a difference, says where it starts and how far it goes.
inline ::testing::AssertionResult same_picture(const IconImage& actual, const IconImage& expected)
{
    if (actual.width != expected.width || actual.height != expected.height)
        return ::testing::AssertionFailure() << "the picture is " << actual.width << " x " << actual.height
                                             << " pixels, not " << expected.width << " x " << expected.height;
    if (actual.pixels.size() != expected.pixels.size())
        return ::testing::AssertionFailure()
            << "the picture has " << actual.pixels.size() << " bytes of pixels, not " << expected.pixels.size();
    std::size_t differ = 0;
    std::string first;
    for (std::size_t pixel = 0; pixel * 4 < expected.pixels.size(); ++pixel) {
        bool same = true;
        for (std::size_t channel = 0; channel < 4; ++channel)
            same = same && actual.pixels[pixel * 4 + channel] == expected.pixels[pixel * 4 + channel];
        if (same)
            continue;
        if (differ++ == 0) {
            first = "(" + std::to_string(pixel % expected.width) + ", " + std::to_string(pixel / expected.width)
                + "): RGBA";
            for (std::size_t channel = 0; channel < 4; ++channel)
                first += " " + std::to_string(actual.pixels[pixel * 4 + channel]);
            first += " instead of";
            for (std::size_t channel = 0; channel < 4; ++channel)
                first += " " + std::to_string(expected.pixels[pixel * 4 + channel]);
        }
    }
    if (differ == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differ << " pixels differ, the first at " << first;
}

}
