/*
 * Tests media_key, which maps a fixed set of lower-case names to extended ShortcutKeys and returns
 * the error "Unknown control" for any other name, with no trimming or case folding.
 */
#include "actions/media_keys.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(MediaKey, Table)
{
    struct Case {
        std::string_view name;
        std::uint16_t vk; // 0 when the name is refused.
    };
    const Case cases[] = {
        { "play", 0xB3 },
        { "next", 0xB0 },
        { "previous", 0xB1 },
        { "mute", 0xAD },
        { "louder", 0xAF },
        { "quieter", 0xAE },
        { "Play", 0 }, // Letter case counts.
        { "MUTE", 0 },
        { " play", 0 }, // Nothing is trimmed.
        { "play ", 0 },
        { "pause", 0 },
        { "prev", 0 },
        { "", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto key = media_key(c.name);
        // A zero vk marks a case that must fail, since no accepted name in the table has code 0.
        if (c.vk == 0) {
            ASSERT_FALSE(key.has_value());
            EXPECT_EQ(key.error(), "Unknown control");
        } else {
            ASSERT_TRUE(key.has_value());
            EXPECT_EQ(*key, (ShortcutKey { c.vk, 1 })); // Every media key is an extended key.
        }
    }
}

}
}
