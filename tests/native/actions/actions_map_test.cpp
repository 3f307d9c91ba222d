/*
 * Tests ActionsMap's lookup by id and its whole-map replacement: one test checks which entry an id
 * finds and that a replace drops every earlier id, the other runs four finding threads against
 * 2000 replaces and counts any lookup that sees a mixed or absent entry.
 */
#include "actions/actions_map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kelvor {
namespace {

TEST(ActionsMap, FindsByExactIdAndReplacesWhole)
{
    ActionsMap map;
    EXPECT_FALSE(map.find("a"));
    // The id "a" appears twice, and its later entry is the one found.
    map.replace(ActionsMap::entries_for({ { "a", "k1", "v1" }, { "b", "k2", "v2" }, { "a", "k3", "v3" } }));
    EXPECT_EQ(map.find("a"), (kelvor::Run { "a", "k3", "v3" }));
    EXPECT_EQ(map.find("b"), (kelvor::Run { "b", "k2", "v2" }));
    // Lookup folds no case and trims no spaces.
    for (const char* other : { "A", " a", "a ", "" })
        EXPECT_FALSE(map.find(other)) << "[" << other << "]";
    map.replace(ActionsMap::entries_for({ { "c", "k", "v" } }));
    EXPECT_FALSE(map.find("a"));
    EXPECT_TRUE(map.find("c"));
}

TEST(ActionsMap, PressesDuringPublishesSeeOneWholeMapOrTheOther)
{
    // Every map of a generation names it in both kind and value, so a press that saw half of one
    // publish and half of another would show it.
    ActionsMap map;
    map.replace(ActionsMap::entries_for({ { "x", "0", "0" } }));
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::atomic<int> missing { 0 };
    std::vector<std::thread> presses;
    for (int index = 0; index < 4; ++index) {
        presses.emplace_back([&] {
            while (!done.load()) {
                auto run = map.find("x");
                // Every published map holds "x", so an absent result means a lookup fell between
                // two maps.
                if (!run)
                    ++missing;
                else if (run->kind != run->value)
                    ++torn;
            }
        });
    }
    for (int generation = 1; generation <= 2000; ++generation) {
        auto text = std::to_string(generation);
        // The extra "y" id changes each map's size as well as its values.
        map.replace(ActionsMap::entries_for({ { "x", text, text }, { "y" + text, text, text } }));
    }
    done = true;
    for (auto& press : presses)
        press.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(map.find("x")->value, "2000");
}

}
}
