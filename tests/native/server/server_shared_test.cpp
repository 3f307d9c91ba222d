#include "server/server_shared.h"

#include "fake_clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace kelvor {
namespace {

using namespace std::chrono_literals;

std::vector<std::byte> bytes_of(std::initializer_list<unsigned> values)
{
    std::vector<std::byte> bytes;
    for (auto value : values)
        bytes.push_back(static_cast<std::byte>(value));
    return bytes;
}

std::vector<std::byte> key_of(unsigned fill)
{
    return std::vector<std::byte>(32, static_cast<std::byte>(fill));
}

std::shared_ptr<ServerShared> state_on(const FakeClock& clock, std::vector<std::byte> key = key_of(7))
{
    return new_server_shared(
        std::move(key), "0123456789abcdef0123456789abcdef", [](const std::string&) { return PressOutcome::ran(); },
        clock.clock());
}

const std::string nonce_a = "000102030405060708090a0b0c0d0e0f";

TEST(ServerShared, TheFirstReasonForALinkDownIsKept)
{
    FakeClock clock;
    auto state = state_on(clock);
    EXPECT_EQ(state->link_down(), std::nullopt);
    state->set_link_down("first");
    state->set_link_down("second");
    EXPECT_EQ(state->link_down(), "first");
}

TEST(ServerShared, BuildsWithTheGivenValues)
{
    FakeClock clock;
    std::string pressed;
    auto state = new_server_shared(
        key_of(1), "feedfacefeedfacefeedfacefeedface",
        [&](const std::string& id) {
            pressed = id;
            return PressOutcome::no_such_button();
        },
        clock.clock());
    EXPECT_EQ(state->session(), "feedfacefeedfacefeedfacefeedface");
    EXPECT_EQ(state->key(), key_of(1));
    EXPECT_EQ(state->server_now_ms(), 0u);
    EXPECT_FALSE(state->phone_connected());
    EXPECT_EQ(state->active_connections.load(), 0u);
    auto outcome = state->on_press()("b7");
    EXPECT_EQ(pressed, "b7");
    EXPECT_TRUE(std::holds_alternative<PressOutcome::NoSuchButton>(outcome.value));
}

TEST(ServerShared, ViewRevisionRisesWithEverySet)
{
    FakeClock clock;
    auto state = state_on(clock);
    auto initial = state->view();
    EXPECT_EQ(initial.revision, 0u);
    EXPECT_EQ(*initial.text, "null");

    // The same text twice still counts twice: every publish is a new revision.
    state->set_view("{\"pages\":[]}");
    state->set_view("{\"pages\":[]}");
    auto twice = state->view();
    EXPECT_EQ(twice.revision, 2u);
    EXPECT_EQ(*twice.text, "{\"pages\":[]}");

    // The text is kept as given, not parsed.
    state->set_view("not json {");
    EXPECT_EQ(state->view().revision, 3u);
    EXPECT_EQ(*state->view().text, "not json {");
}

TEST(ServerShared, KeyHex)
{
    FakeClock clock;
    auto key = bytes_of({ 0x00, 0x01, 0x0f, 0x10, 0x7f, 0x80, 0xab, 0xfe, 0xff, 0xc3, 0x5a, 0x09, 0x90, 0xe1, 0x2d,
        0xd2, 0x00, 0x01, 0x0f, 0x10, 0x7f, 0x80, 0xab, 0xfe, 0xff, 0xc3, 0x5a, 0x09, 0x90, 0xe1, 0x2d, 0xd2 });
    auto state = state_on(clock, key);
    EXPECT_EQ(state->key_hex(), "00010f107f80abfeffc35a0990e12dd200010f107f80abfeffc35a0990e12dd2");

    state->set_key({});
    EXPECT_EQ(state->key_hex(), "");
    EXPECT_TRUE(state->key().empty());

    std::string repeated_a5;
    for (int index = 0; index < 32; ++index)
        repeated_a5 += "a5";
    state->set_key(key_of(0xa5));
    EXPECT_EQ(state->key_hex(), repeated_a5);
    EXPECT_EQ(state->key(), key_of(0xa5));
}

TEST(ServerShared, ServerTimeFollowsTheMonotonicClockInWholeMilliseconds)
{
    FakeClock clock;
    clock.advance(123456ms); // Time before the state was built does not count.
    auto state = state_on(clock);
    EXPECT_EQ(state->server_now_ms(), 0u);
    clock.advance(999us);
    EXPECT_EQ(state->server_now_ms(), 0u);
    clock.advance(1us);
    EXPECT_EQ(state->server_now_ms(), 1u);
    clock.advance(1s);
    EXPECT_EQ(state->server_now_ms(), 1001u);
    clock.advance(std::chrono::hours(24 * 400));
    EXPECT_EQ(state->server_now_ms(), 1001u + 400ull * 24 * 3600 * 1000);
}

TEST(ServerShared, PhoneConnectedForFewerThanSixWholeSeconds)
{
    FakeClock clock;
    auto state = state_on(clock);
    EXPECT_FALSE(state->phone_connected());

    ASSERT_TRUE(state->record_nonce(nonce_a, state->server_now_ms()));
    EXPECT_TRUE(state->phone_connected());
    clock.advance(5999ms);
    EXPECT_TRUE(state->phone_connected());
    clock.advance(1ms);
    EXPECT_FALSE(state->phone_connected());

    // A later contact starts the six seconds again.
    ASSERT_TRUE(state->record_nonce("ffffffffffffffffffffffffffffffff", state->server_now_ms()));
    clock.advance(5s);
    EXPECT_TRUE(state->phone_connected());
}

TEST(ServerShared, NewKeyForgetsTheLastContact)
{
    FakeClock clock;
    auto state = state_on(clock);
    ASSERT_TRUE(state->record_nonce(nonce_a, 0));
    ASSERT_TRUE(state->phone_connected());
    state->set_key(key_of(9));
    EXPECT_FALSE(state->phone_connected());
    EXPECT_EQ(state->key(), key_of(9));
}

TEST(ServerShared, RecordNonceAcceptsEachTextOnce)
{
    FakeClock clock;
    auto state = state_on(clock);
    EXPECT_TRUE(state->record_nonce("ABCDEF00000000000000000000000000", 0));
    EXPECT_FALSE(state->record_nonce("ABCDEF00000000000000000000000000", 10));
    // The text is remembered as given: another letter case is another nonce.
    EXPECT_TRUE(state->record_nonce("abcdef00000000000000000000000000", 10));
}

TEST(ServerShared, RefusedNonceLeavesTheLastContactAlone)
{
    FakeClock clock;
    auto state = state_on(clock);
    ASSERT_TRUE(state->record_nonce(nonce_a, 0));
    clock.advance(7s);
    ASSERT_FALSE(state->phone_connected());
    EXPECT_FALSE(state->record_nonce(nonce_a, state->server_now_ms()));
    EXPECT_FALSE(state->phone_connected());
}

TEST(ServerShared, RecordNonceForgetsNoncesOlderThanTheMemory)
{
    FakeClock clock;
    auto state = state_on(clock);
    ASSERT_TRUE(state->record_nonce(nonce_a, 1000));
    EXPECT_FALSE(state->record_nonce(nonce_a, 41000)); // Exactly 40000 ms old: still remembered.
    EXPECT_TRUE(state->record_nonce(nonce_a, 41001)); // Pruned before the test, so it passes once more.
    EXPECT_FALSE(state->record_nonce(nonce_a, 41001));
}

TEST(ServerShared, NonceMemoryAcrossItsBoundaryWithManyNonces)
{
    // One nonce in each of the first 10,000 milliseconds.
    constexpr int count = 10000;
    FakeClock clock;
    auto state = state_on(clock);
    auto nonce = [](int index) { return "nonce " + std::to_string(index); };
    for (int index = 0; index < count; ++index) {
        ASSERT_TRUE(state->record_nonce(nonce(index), state->server_now_ms()));
        clock.advance(1ms);
    }
    // At 40000 ms even the first is exactly 40000 ms old: every one is still refused.
    clock.advance(30000ms);
    EXPECT_FALSE(state->record_nonce(nonce(0), state->server_now_ms()));
    EXPECT_FALSE(state->record_nonce(nonce(count - 1), state->server_now_ms()));
    // A millisecond later the first is forgotten and may come again, but no other.
    clock.advance(1ms);
    EXPECT_TRUE(state->record_nonce(nonce(0), state->server_now_ms()));
    EXPECT_FALSE(state->record_nonce(nonce(0), state->server_now_ms()));
    EXPECT_FALSE(state->record_nonce(nonce(1), state->server_now_ms()));
    // 10 s on, the rest are forgotten too; the one taken again at 40001 ms is still held.
    clock.advance(10s);
    EXPECT_TRUE(state->record_nonce(nonce(1), state->server_now_ms()));
    EXPECT_TRUE(state->record_nonce(nonce(count - 1), state->server_now_ms()));
    EXPECT_FALSE(state->record_nonce(nonce(0), state->server_now_ms()));
}

TEST(ServerShared, ViewBytesAreMovedInAndSharedOut)
{
    FakeClock clock;
    auto state = state_on(clock);
    // 1. The published bytes themselves become the view: no copy is made, however large.
    std::string published(1 << 20, 'v');
    const char* const bytes = published.data();
    state->set_view(std::move(published));
    const auto held = state->view().text;
    EXPECT_EQ(held->data(), bytes);
    // 2. Every reader gets the same bytes, shared with the state.
    EXPECT_EQ(state->view().text, held);
    EXPECT_EQ(held.use_count(), 2);
    // 3. Reading the revision alone does not touch them.
    EXPECT_EQ(state->view_revision(), 1u);
    EXPECT_EQ(held.use_count(), 2);
    // 4. A new view replaces them in the state while a reader still holds the old one whole.
    state->set_view("next");
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(held->size(), std::size_t { 1 << 20 });
    EXPECT_EQ(*state->view().text, "next");
    EXPECT_EQ(state->view_revision(), 2u);
}

TEST(ServerShared, ReadersAlwaysSeeAMatchingRevisionAndText)
{
    // Each view text names its own revision, so a reader can tell a torn pair.
    constexpr std::uint64_t publishes = 2000;
    FakeClock clock;
    auto state = state_on(clock);
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::vector<std::thread> readers;
    for (int index = 0; index < 4; ++index) {
        readers.emplace_back([&] {
            std::uint64_t last = 0;
            while (!done.load()) {
                auto view = state->view();
                auto expected = view.revision == 0 ? std::string("null") : std::to_string(view.revision);
                if (*view.text != expected || view.revision < last)
                    ++torn;
                last = view.revision;
            }
        });
    }
    for (std::uint64_t revision = 1; revision <= publishes; ++revision)
        state->set_view(std::to_string(revision));
    done = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(state->view().revision, publishes);
}

}
}
