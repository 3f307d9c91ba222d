#include "server/connection_places.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kelvor {
namespace {

using namespace std::chrono_literals;
using Peer = platform::Ipv4Address;

constexpr Peer local { { 127, 0, 0, 1 } };
constexpr Peer other_local { { 127, 9, 8, 7 } };
constexpr Peer phone { { 192, 168, 1, 20 } };
constexpr Peer other_phone { { 192, 168, 1, 21 } };
constexpr Peer third_phone { { 10, 0, 0, 5 } };
constexpr Peer stranger_a { { 192, 168, 1, 66 } };
constexpr Peer stranger_b { { 172, 16, 0, 9 } };
constexpr Peer stranger_c { { 169, 254, 3, 4 } };
constexpr Peer stranger_d { { 10, 9, 9, 9 } };

// Places whose connections a step ended, by the peer that held them.
using Ended = std::vector<std::pair<Peer, std::size_t>>;

// One step of a script run against a fresh set of places on a fake clock.
struct Step {
    enum class Kind { Take, GiveBack, FinishReading, Sign, Wait, FreeOne };
    Kind kind;
    Peer peer {};
    // Take: connections tried; GiveBack: the newest places freed; FinishReading: the oldest places marked.
    std::size_t count { 0 };
    // Take: connections admitted.
    std::size_t admitted { 0 };
    Ended ended {};
    std::chrono::nanoseconds wait {};
};

Step take(Peer peer, std::size_t count, std::size_t admitted, Ended ended = {})
{
    return { Step::Kind::Take, peer, count, admitted, std::move(ended) };
}
Step give_back(Peer peer, std::size_t count)
{
    return { Step::Kind::GiveBack, peer, count };
}
Step finish_reading(Peer peer, std::size_t count)
{
    return { Step::Kind::FinishReading, peer, count };
}
Step sign(Peer peer)
{
    return { Step::Kind::Sign, peer };
}
Step wait(std::chrono::nanoseconds by)
{
    return { Step::Kind::Wait, {}, 0, 0, {}, by };
}
Step free_one(Ended ended)
{
    return { Step::Kind::FreeOne, {}, 0, 0, std::move(ended) };
}

// Places as the test took them, and which of them the places ended.
class Script {
public:
    explicit Script(FakeClock& clock)
        : m_places(m_held, clock.clock())
    {
    }

    void run(const Step& step, FakeClock& clock)
    {
        auto& of_peer = m_taken[step.peer.bytes];
        switch (step.kind) {
        case Step::Kind::Take: {
            std::size_t admitted = 0;
            for (std::size_t tried = 0; tried < step.count; ++tried) {
                const auto place = m_places.take(step.peer, [this, id = m_next_end++] { m_ends.insert(id); });
                if (!place)
                    continue;
                EXPECT_EQ(place->peer, step.peer);
                of_peer.push_back({ *place, m_next_end - 1 });
                admitted += 1;
            }
            EXPECT_EQ(admitted, step.admitted);
            break;
        }
        case Step::Kind::GiveBack:
            for (std::size_t freed = 0; freed < step.count; ++freed) {
                m_places.give_back(of_peer.back().place);
                of_peer.pop_back();
            }
            break;
        case Step::Kind::FinishReading:
            for (std::size_t index = 0; index < step.count; ++index)
                m_places.finish_reading(of_peer[index].place);
            break;
        case Step::Kind::Sign:
            m_places.note_signed_request(step.peer);
            break;
        case Step::Kind::Wait:
            clock.advance(step.wait);
            break;
        case Step::Kind::FreeOne:
            m_places.free_one();
            break;
        }
        auto expected = step.ended;
        std::sort(expected.begin(), expected.end(),
            [](const auto& left, const auto& right) { return left.first.bytes < right.first.bytes; });
        EXPECT_EQ(take_ended(), expected);
        EXPECT_EQ(m_held->load(), open_places());
    }

private:
    struct Taken {
        Place place;
        std::size_t end;
    };

    // The places ended since the last call, by peer in the order of their bytes. Their connections' threads
    // give them back, as they do in the server, which must change nothing.
    Ended take_ended()
    {
        std::map<std::array<std::uint8_t, 4>, std::size_t> by_peer;
        for (auto& [peer, places] : m_taken) {
            const auto ended = std::erase_if(places, [&](const Taken& taken) {
                if (!m_ends.contains(taken.end))
                    return false;
                m_places.give_back(taken.place);
                return true;
            });
            if (ended > 0)
                by_peer[peer] = ended;
        }
        m_ends.clear();
        Ended result;
        for (const auto& [bytes, count] : by_peer)
            result.push_back({ Peer { bytes }, count });
        return result;
    }

    std::size_t open_places() const
    {
        std::size_t open = 0;
        for (const auto& [peer, places] : m_taken)
            open += places.size();
        return open;
    }

    std::shared_ptr<std::atomic<std::size_t>> m_held { std::make_shared<std::atomic<std::size_t>>(0) };
    ConnectionPlaces m_places;
    std::map<std::array<std::uint8_t, 4>, std::vector<Taken>> m_taken;
    std::size_t m_next_end { 0 };
    std::set<std::size_t> m_ends;
};

std::vector<Step> after(std::vector<Step> first, const std::vector<Step>& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

struct Case {
    std::string name;
    std::vector<Step> steps;
};

TEST(ConnectionPlaces, Table)
{
    // Three strangers together hold every place that is open to all, the first the oldest ones.
    const std::vector<Step> strangers_fill_the_open_places
        = { take(stranger_a, 10, 8), wait(1s), take(stranger_b, 10, 8), wait(1s), take(stranger_c, 4, 4), wait(1s) };
    const Case cases[] = {
        { "one address holds at most 8 places", { take(stranger_a, 30, 8) } },
        { "every loopback address is the one peer of this computer, with the same share",
            { take(local, 10, 8), take(other_local, 10, 0) } },
        { "peers without the key share 20 places, a newcomer taking from who holds two more than it",
            { take(stranger_a, 8, 8), wait(1s), take(stranger_b, 8, 8), wait(1s),
                take(stranger_c, 8, 7, { { stranger_a, 2 }, { stranger_b, 1 } }) } },
        { "once the places are shared evenly, newcomers take nothing from each other",
            after(strangers_fill_the_open_places,
                { take(stranger_c, 1, 1, { { stranger_a, 1 } }), take(stranger_c, 1, 1, { { stranger_a, 1 } }),
                    take(stranger_c, 1, 1, { { stranger_b, 1 } }), take(stranger_a, 50, 0), take(stranger_b, 50, 0),
                    take(stranger_c, 50, 0), take(local, 1, 1, { { stranger_a, 1 } }),
                    take(stranger_a, 50, 1, { { stranger_b, 1 } }), take(stranger_a, 50, 0), take(stranger_b, 50, 0),
                    take(stranger_c, 50, 0),
                    take(local, 50, 4, { { stranger_a, 2 }, { stranger_b, 1 }, { stranger_c, 1 } }),
                    take(stranger_a, 50, 1, { { stranger_c, 1 } }), take(stranger_b, 50, 0), take(stranger_c, 50, 0),
                    take(local, 50, 0), take(stranger_a, 50, 0) }) },
        { "the oldest place goes first",
            { take(stranger_b, 8, 8), wait(1s), take(stranger_a, 8, 8), wait(1s), take(stranger_c, 4, 4),
                take(stranger_d, 1, 1, { { stranger_b, 1 } }), give_back(stranger_b, 7), wait(1s),
                take(stranger_b, 8, 7), take(stranger_d, 1, 1, { { stranger_a, 1 } }) } },
        { "a connection that has its whole request keeps its place",
            after(strangers_fill_the_open_places,
                { finish_reading(stranger_a, 8), finish_reading(stranger_b, 8),
                    take(stranger_d, 1, 1, { { stranger_c, 1 } }), finish_reading(stranger_c, 3),
                    take(stranger_d, 1, 0), finish_reading(stranger_d, 1), sign(phone), take(phone, 5, 4) }) },
        { "a phone that signed takes the 4 kept places, then those of peers without the key",
            after({ sign(phone) },
                after(strangers_fill_the_open_places,
                    { take(phone, 4, 4), take(phone, 10, 4, { { stranger_a, 4 } }) })) },
        { "a phone is remembered however long it stays away",
            after({ sign(phone), wait(24h) },
                after(
                    strangers_fill_the_open_places, { take(phone, 4, 4), take(phone, 1, 1, { { stranger_a, 1 } }) })) },
        { "a phone that never signed takes the place of a peer with two more",
            after(strangers_fill_the_open_places, { take(phone, 1, 1, { { stranger_a, 1 } }) }) },
        { "this computer has no more than any peer",
            after(strangers_fill_the_open_places, { take(local, 10, 6, { { stranger_a, 4 }, { stranger_b, 2 } }) }) },
        { "places of a phone that signed are not taken, however old",
            { take(phone, 4, 4), sign(phone), wait(1s), take(stranger_a, 8, 8), take(stranger_b, 8, 8),
                take(stranger_c, 1, 1, { { stranger_a, 1 } }) } },
        { "paired phones can fill every place, then no one gets one",
            { sign(phone), sign(other_phone), sign(third_phone), take(phone, 8, 8), take(other_phone, 8, 8),
                take(third_phone, 8, 8), take(local, 1, 0), take(stranger_a, 1, 0) } },
        { "places given back are taken again",
            { take(stranger_a, 8, 8), give_back(stranger_a, 3), take(stranger_a, 5, 3) } },
        { "a place taken from its connection counts for its new holder alone",
            after(strangers_fill_the_open_places,
                { take(stranger_d, 1, 1, { { stranger_a, 1 } }), give_back(stranger_a, 7), take(stranger_a, 8, 7),
                    take(stranger_a, 1, 0) }) },
        { "a shortage frees the oldest place of a peer that holds two or more",
            after(strangers_fill_the_open_places,
                { free_one({ { stranger_a, 1 } }), give_back(stranger_a, 7), give_back(stranger_b, 6),
                    give_back(stranger_c, 3), free_one({ { stranger_b, 1 } }), free_one({}) }) },
        { "a shortage frees nothing of a phone that signed",
            { take(phone, 3, 3), sign(phone), free_one({}), take(stranger_a, 1, 1), free_one({}) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        Script script { clock };
        for (std::size_t index = 0; index < c.steps.size(); ++index) {
            SCOPED_TRACE("step " + std::to_string(index + 1));
            script.run(c.steps[index], clock);
        }
    }
}

Peer nth_address(std::size_t index)
{
    return { { 10, 1, static_cast<std::uint8_t>(index / 200), static_cast<std::uint8_t>(1 + index % 200) } };
}

// Many peers, each with one connection at a time, take nothing from each other however fast they come:
// only a peer that holds two places more than a newcomer gives one up.
TEST(ConnectionPlaces, AFloodOfNewPeersEndsNoConnection)
{
    FakeClock clock;
    Script script { clock };
    for (std::size_t round = 0; round < 5; ++round) {
        for (std::size_t index = 0; index < 100; ++index) {
            SCOPED_TRACE("round " + std::to_string(round) + ", peer " + std::to_string(index));
            const Peer peer = nth_address(index);
            // The first 20 peers get the places open to all and keep them; no one takes them away.
            script.run(take(peer, 1, round == 0 && index < 20 ? 1 : 0), clock);
            clock.advance(1ms);
        }
    }
}

// The memory of phones is bounded: the 33rd phone makes the places forget the one that signed longest ago,
// which then counts as a peer without the key again.
TEST(ConnectionPlaces, RemembersThePhonesThatSignedLast)
{
    FakeClock clock;
    Script script { clock };
    for (std::size_t index = 0; index <= remembered_phones; ++index) {
        script.run(sign(nth_address(index)), clock);
        script.run(wait(1s), clock);
    }
    for (const auto& step : std::vector<Step> { take(stranger_a, 8, 8), take(stranger_b, 8, 8), take(stranger_c, 4, 4),
             take(nth_address(1), 1, 1), take(nth_address(0), 1, 1, { { stranger_a, 1 } }) })
        script.run(step, clock);
}

// A connection's place is given back once, whichever way its connection ends: a second give back would
// free a place that another connection holds.
TEST(ConnectionPlace, GivesItsPlaceBackOnce)
{
    auto held = std::make_shared<std::atomic<std::size_t>>(0);
    auto places = std::make_shared<ConnectionPlaces>(held);
    auto take = [&] {
        auto place = places->take(stranger_a, {});
        EXPECT_TRUE(place.has_value());
        return ConnectionPlace { places, *place };
    };
    {
        auto place = take();
        EXPECT_EQ(held->load(), 1u);
    }
    EXPECT_EQ(held->load(), 0u) << "a place is given back when its connection is destroyed";
    {
        auto place = take();
        place.give_back();
        EXPECT_EQ(held->load(), 0u);
        place.give_back();
    }
    EXPECT_EQ(held->load(), 0u) << "a place given back is not given back again";
    {
        auto place = take();
        {
            ConnectionPlace moved { std::move(place) };
            EXPECT_EQ(held->load(), 1u);
        }
        EXPECT_EQ(held->load(), 0u) << "the place went with the move";
    }
    EXPECT_EQ(held->load(), 0u) << "what a place was moved from gives nothing back";
    std::vector<ConnectionPlace> all;
    for (std::size_t index = 0; index < places_per_address; ++index)
        all.push_back(take());
    EXPECT_FALSE(places->take(stranger_a, {}).has_value()) << "the address's own count is right again";
}

// A connection's place passes on what its connection learns: a signed request makes its peer a paired
// phone, which gets the places kept for phones, and a connection that has its whole request keeps its
// place against newcomers.
TEST(ConnectionPlace, PassesOnItsSignedRequestAndItsFinishedReading)
{
    auto held = std::make_shared<std::atomic<std::size_t>>(0);
    auto places = std::make_shared<ConnectionPlaces>(held);
    std::set<std::string> ended;
    auto take = [&](Peer peer, std::string name) {
        auto place = places->take(peer, [&ended, name] { ended.insert(name); });
        EXPECT_TRUE(place.has_value()) << name;
        return ConnectionPlace { places, *place };
    };
    std::vector<ConnectionPlace> held_places;
    ConnectionPlace phone_place = take(phone, "phone");
    for (std::size_t index = 0; index < places_per_address; ++index)
        held_places.push_back(take(stranger_a, "a" + std::to_string(index)));
    for (std::size_t index = 0; index < places_per_address; ++index)
        held_places.push_back(take(stranger_b, "b" + std::to_string(index)));
    for (std::size_t index = 0; index < 3; ++index)
        held_places.push_back(take(stranger_d, "d" + std::to_string(index)));
    EXPECT_EQ(held->load(), connection_limit - paired_places);
    // 1. The phone's signed request: it takes a kept place, and no one's.
    phone_place.note_signed_request();
    auto second = places->take(phone, {});
    EXPECT_TRUE(second.has_value());
    EXPECT_TRUE(ended.empty());
    // 2. The oldest places, the stranger's first ones, have their requests: a newcomer takes the next.
    held_places[0].finish_reading();
    held_places[1].finish_reading();
    EXPECT_TRUE(places->take(stranger_c, {}).has_value());
    EXPECT_EQ(ended, std::set<std::string> { "a2" });
}

}
}
