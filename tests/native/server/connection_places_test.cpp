#include "server/connection_places.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace kelvor {
namespace {

using namespace std::chrono_literals;

// One step of a script run against a fresh set of places.
struct Step {
    enum class Kind { Take, GiveBack, Sign, Wait };
    Kind kind;
    platform::Ipv4Address peer {};
    // Take: connections tried; GiveBack: places freed.
    std::size_t count { 0 };
    // Take: connections admitted.
    std::size_t admitted { 0 };
    std::chrono::nanoseconds wait {};
};

Step take(platform::Ipv4Address peer, std::size_t count, std::size_t admitted)
{
    return { Step::Kind::Take, peer, count, admitted };
}
Step give_back(platform::Ipv4Address peer, std::size_t count)
{
    return { Step::Kind::GiveBack, peer, count };
}
Step sign(platform::Ipv4Address peer)
{
    return { Step::Kind::Sign, peer };
}
Step wait(std::chrono::nanoseconds by)
{
    return { Step::Kind::Wait, {}, 0, 0, by };
}

constexpr platform::Ipv4Address local { { 127, 0, 0, 1 } };
constexpr platform::Ipv4Address other_local { { 127, 9, 8, 7 } };
constexpr platform::Ipv4Address phone { { 192, 168, 1, 20 } };
constexpr platform::Ipv4Address other_phone { { 192, 168, 1, 21 } };
constexpr platform::Ipv4Address third_phone { { 10, 0, 0, 5 } };
constexpr platform::Ipv4Address stranger_a { { 192, 168, 1, 66 } };
constexpr platform::Ipv4Address stranger_b { { 172, 16, 0, 9 } };
constexpr platform::Ipv4Address stranger_c { { 169, 254, 3, 4 } };
constexpr platform::Ipv4Address stranger_d { { 10, 9, 9, 9 } };

struct Case {
    std::string name;
    std::vector<Step> steps;
};

TEST(ConnectionPlaces, Table)
{
    // Three strangers together hold every place that is open to all.
    const std::vector<Step> strangers_fill_the_open_places
        = { take(stranger_a, 10, 8), take(stranger_b, 10, 8), take(stranger_c, 10, 4) };
    auto after = [](std::vector<Step> first, std::vector<Step> then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    const Case cases[] = {
        { "one address holds at most 8 places", { take(stranger_a, 30, 8) } },
        { "loopback has no limit of its own and reaches every place",
            { take(local, 20, 20), take(other_local, 10, 4) } },
        { "peers without the key hold at most 20 places in all", strangers_fill_the_open_places },
        { "a phone that signed lately gets the last 4 places",
            after({ sign(phone) }, after(strangers_fill_the_open_places, { take(phone, 10, 4) })) },
        { "an unpaired address does not get them", after(strangers_fill_the_open_places, { take(phone, 10, 0) }) },
        { "this computer gets them", after(strangers_fill_the_open_places, { take(local, 10, 4) }) },
        { "a phone is paired for 2 minutes after its signed request",
            after({ sign(phone), wait(2min) }, after(strangers_fill_the_open_places, { take(phone, 10, 4) })) },
        { "and no longer",
            after({ sign(phone), wait(2min + 1ns) },
                after(strangers_fill_the_open_places, { take(phone, 10, 0), take(stranger_d, 10, 0) })) },
        { "a later signed request starts the 2 minutes again",
            after({ sign(phone), wait(100s), sign(phone), wait(100s) },
                after(strangers_fill_the_open_places, { take(phone, 10, 4) })) },
        { "a paired phone also holds at most 8 places", { sign(phone), take(phone, 10, 8) } },
        { "paired phones can fill every place, then no one gets one",
            { sign(phone), sign(other_phone), sign(third_phone), take(phone, 8, 8), take(other_phone, 8, 8),
                take(third_phone, 8, 8), take(local, 1, 0), take(stranger_a, 1, 0) } },
        { "places given back are taken again",
            { take(stranger_a, 8, 8), give_back(stranger_a, 3), take(stranger_a, 5, 3) } },
        { "places taken by the paired do not count among the open ones",
            { sign(phone), take(phone, 4, 4), take(stranger_a, 8, 8), take(stranger_b, 8, 8),
                take(stranger_c, 8, 4) } },
        { "places taken before pairing count among the open ones until given back",
            { take(phone, 8, 8), sign(phone), take(stranger_a, 8, 8), take(stranger_b, 8, 4), give_back(phone, 8),
                take(stranger_b, 8, 4), take(stranger_c, 8, 4), take(phone, 8, 4) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        auto held = std::make_shared<std::atomic<std::size_t>>(0);
        ConnectionPlaces places { held, clock.clock() };
        std::map<std::array<std::uint8_t, 4>, std::vector<Place>> taken;
        std::size_t open = 0;
        for (std::size_t index = 0; index < c.steps.size(); ++index) {
            SCOPED_TRACE("step " + std::to_string(index + 1));
            const Step& step = c.steps[index];
            auto& of_peer = taken[step.peer.bytes];
            switch (step.kind) {
            case Step::Kind::Take: {
                std::size_t admitted = 0;
                for (std::size_t tried = 0; tried < step.count; ++tried) {
                    if (auto place = places.take(step.peer)) {
                        EXPECT_EQ(place->peer, step.peer);
                        of_peer.push_back(*place);
                        admitted += 1;
                    }
                }
                EXPECT_EQ(admitted, step.admitted);
                open += admitted;
                break;
            }
            case Step::Kind::GiveBack:
                for (std::size_t freed = 0; freed < step.count; ++freed) {
                    places.give_back(of_peer.back());
                    of_peer.pop_back();
                }
                open -= step.count;
                break;
            case Step::Kind::Sign:
                places.note_signed_request(step.peer);
                break;
            case Step::Kind::Wait:
                clock.advance(step.wait);
                break;
            }
            EXPECT_EQ(held->load(), open);
        }
    }
}

// A connection's place is given back once, whichever way its connection ends: a second give back would
// free a place that another connection holds.
TEST(ConnectionPlace, GivesItsPlaceBackOnce)
{
    auto held = std::make_shared<std::atomic<std::size_t>>(0);
    auto places = std::make_shared<ConnectionPlaces>(held);
    auto take = [&] {
        auto place = places->take(stranger_a);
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
    EXPECT_FALSE(places->take(stranger_a).has_value()) << "the address's own count is right again";
}

// A signed request on a connection makes its peer a paired phone, which gets the places kept for phones.
TEST(ConnectionPlace, ASignedRequestPairsItsPeer)
{
    auto held = std::make_shared<std::atomic<std::size_t>>(0);
    auto places = std::make_shared<ConnectionPlaces>(held);
    ConnectionPlace first { places, *places->take(phone) };
    std::vector<Place> strangers;
    for (auto stranger : { stranger_a, stranger_b, stranger_c })
        while (auto place = places->take(stranger))
            strangers.push_back(*place);
    EXPECT_EQ(held->load(), connection_limit - paired_places);
    EXPECT_FALSE(places->take(phone).has_value());
    first.note_signed_request();
    EXPECT_TRUE(places->take(phone).has_value());
}

}
}
