#include "server/seen_nonces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <unordered_map>

namespace kelvor {
namespace {

// The nonce memory as a plain map that every acceptance searches whole: slow, but plainly right.
class WholeMapNonces {
public:
    bool remember(const std::string& nonce, std::uint64_t now_ms)
    {
        std::erase_if(m_stamps, [now_ms](const auto& entry) {
            const auto age = now_ms > entry.second ? now_ms - entry.second : 0;
            return age > 40000;
        });
        return m_stamps.try_emplace(nonce, now_ms).second;
    }

private:
    std::unordered_map<std::string, std::uint64_t> m_stamps;
};

bool prune_and_remember(SeenNonces& seen, const std::string& nonce, std::uint64_t now_ms)
{
    seen.prune(now_ms);
    return seen.remember(nonce, now_ms);
}

TEST(SeenNonces, RemembersEachTextOnce)
{
    SeenNonces seen;
    EXPECT_TRUE(prune_and_remember(seen, "ABCDEF", 0));
    EXPECT_FALSE(prune_and_remember(seen, "ABCDEF", 10));
    // The text is remembered as given: another letter case is another nonce.
    EXPECT_TRUE(prune_and_remember(seen, "abcdef", 10));
    EXPECT_EQ(seen.size(), 2u);
}

TEST(SeenNonces, PruneKeepsEntriesUpToTheMemoryAge)
{
    struct Case {
        std::string nonce;
        std::uint64_t stamped;
        bool stays;
    };
    constexpr std::uint64_t now = 100000;
    const Case cases[] = {
        { "ancient", 0, false },
        { "40001 old", now - 40001, false },
        { "40000 old", now - 40000, true },
        { "same time", now, true },
        { "also same time", now, true },
        { "1 ms ahead", now + 1, true },
        { "far ahead", std::numeric_limits<std::uint64_t>::max(), true },
    };
    SeenNonces seen;
    for (const auto& c : cases)
        ASSERT_TRUE(seen.remember(c.nonce, c.stamped)) << c.nonce;
    seen.prune(now);
    EXPECT_EQ(seen.size(), 5u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nonce);
        // A nonce still held is refused; a forgotten one is taken afresh.
        EXPECT_EQ(seen.remember(c.nonce, now), !c.stays);
    }
}

TEST(SeenNonces, EarlyServerTimeDoesNotWrap)
{
    // Before 40 s have passed nothing can be too old, whatever the stamps.
    SeenNonces seen;
    for (const auto stamped : { 0u, 500u, 39999u })
        ASSERT_TRUE(seen.remember(std::to_string(stamped), stamped));
    seen.prune(500);
    EXPECT_EQ(seen.size(), 3u);
}

TEST(SeenNonces, ManyNoncesAreForgottenOldestFirst)
{
    // 100,000 nonces, ten to each millisecond.
    constexpr std::uint64_t count = 100000;
    SeenNonces seen;
    for (std::uint64_t index = 0; index < count; ++index)
        ASSERT_TRUE(prune_and_remember(seen, "n" + std::to_string(index), index / 10));
    EXPECT_EQ(seen.size(), count);
    // At 49999 ms the first 9,990 milliseconds' worth (stamps 0 to 9998) are over 40000 ms old.
    seen.prune(49999);
    EXPECT_EQ(seen.size(), count - 99990);
    // A replay of a forgotten nonce is taken afresh; one of a nonce still held is refused.
    EXPECT_TRUE(prune_and_remember(seen, "n0", 49999));
    EXPECT_TRUE(prune_and_remember(seen, "n99989", 49999));
    EXPECT_FALSE(prune_and_remember(seen, "n99990", 49999));
    EXPECT_FALSE(prune_and_remember(seen, "n0", 49999));
    // 40000 ms later only the two taken afresh remain, and for one millisecond more.
    seen.prune(49999 + 40000);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(prune_and_remember(seen, "n0", 49999 + 40000));
    seen.prune(49999 + 40001);
    EXPECT_EQ(seen.size(), 0u);
}

TEST(SeenNonces, ClockRunningBackOrStandingStillKeepsTheAnswersOfAWholeMapSearch)
{
    // Stamps out of order: each acceptance still forgets exactly what a search of every entry would.
    struct Step {
        std::string nonce;
        std::uint64_t now;
        bool accepted;
    };
    const Step steps[] = {
        { "late", 100000, true },
        { "early", 1000, true }, // The clock ran back 99 s.
        { "early", 41000, false }, // Exactly 40000 ms old: still held.
        { "other", 50000, true }, // "early" is 49000 ms old and is forgotten, though "late" sits before it.
        { "early", 30000, true }, // So after the clock runs back again it is taken afresh.
        { "late", 30000, false }, // Stamped later than now: age 0.
        { "twin", 30000, true }, // The same stamp as "early".
        { "early", 70000, false }, // Both exactly 40000 ms old.
        { "twin", 70001, true }, // Both 40001 ms old: forgotten together.
        { "early", 70001, true },
        { "other", 70001, false },
    };
    SeenNonces seen;
    WholeMapNonces reference;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.nonce + " at " + std::to_string(step.now));
        EXPECT_EQ(reference.remember(step.nonce, step.now), step.accepted);
        EXPECT_EQ(prune_and_remember(seen, step.nonce, step.now), step.accepted);
    }
}

TEST(SeenNonces, RandomTimesGiveTheAnswersOfAWholeMapSearch)
{
    // A clock rising 20 ms a step on average, often standing still, which runs back 50 s now and then;
    // some readings lag it a little, as when two requests reach the lock in the other order, and a few
    // lag it by up to a minute. A nonce comes back about every 40 s, near the edge of the memory.
    std::mt19937 random { 12345 };
    SeenNonces seen;
    WholeMapNonces reference;
    std::uint64_t clock = 200000;
    int refused = 0;
    for (int step = 1; step <= 20000; ++step) {
        clock += random() % 2 == 0 ? 0 : random() % 40;
        if (step % 5000 == 0)
            clock -= 50000;
        const auto lag = random() % 100;
        const std::uint64_t now = clock - (lag < 90 ? 0 : lag < 99 ? random() % 50 : random() % 60000);
        const std::string nonce = "n" + std::to_string(random() % 2000);
        SCOPED_TRACE(nonce + " at " + std::to_string(now) + ", step " + std::to_string(step));
        const bool expected = reference.remember(nonce, now);
        ASSERT_EQ(prune_and_remember(seen, nonce, now), expected);
        refused += expected ? 0 : 1;
    }
    // Both answers came up often, so the comparison meant something.
    EXPECT_GT(refused, 2000);
    EXPECT_LT(refused, 18000);
}

}
}
