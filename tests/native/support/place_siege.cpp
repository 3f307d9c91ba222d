#include "place_siege.h"

#include "util/hex.h"
#include "util/sha256.h"

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace kelvor::test {
namespace {

using namespace std::chrono_literals;

// A request that never ends: the head line grows by one byte at a time until the server cuts it.
constexpr std::string_view slow_start = "GET /hello HTTP/1.1\r\nx-slow: ";
// How long a slow peer waits before it opens its next connection; short enough that a freed place is
// taken again at once, long enough not to spin while the server refuses it.
constexpr auto reconnect_pause = 20ms;

// Holds one connection for as long as the server keeps it: one byte each byte gap, never a whole head.
void hold_one_connection(const PlaceSiege& siege, platform::Ipv4Address from, const std::atomic<bool>& stop)
{
    auto socket = platform::connect_tcp(from, siege.port);
    if (!socket)
        return;
    std::array<std::byte, 256> answer {};
    for (std::size_t sent = 0; !stop.load(); ++sent) {
        const char byte = sent < slow_start.size() ? slow_start[sent] : 'p';
        if (!platform::send_all(*socket, std::as_bytes(std::span(&byte, 1))))
            return;
        // Any answer or close from the server ends this connection; silence for a byte gap sends on.
        const auto heard = platform::receive_some(*socket, answer, siege.byte_gap);
        if (!heard || *heard)
            return;
    }
}

void slow_peer(const PlaceSiege& siege, platform::Ipv4Address from, const std::atomic<bool>& stop)
{
    while (!stop.load()) {
        hold_one_connection(siege, from, stop);
        std::this_thread::sleep_for(reconnect_pause);
    }
}

// A nonce of 32 hex digits that no other request of this process carries.
std::string next_nonce()
{
    static std::atomic<std::uint64_t> counter { 0 };
    const std::uint64_t value = ++counter;
    std::array<std::byte, 16> bytes {};
    bytes[0] = std::byte { 0x51 };
    for (std::size_t index = 0; index < 8; ++index)
        bytes[15 - index] = static_cast<std::byte>(value >> (8 * index));
    return hex_encode(bytes);
}

std::string signed_deck_request(const PlaceSiege& siege)
{
    const std::string time = std::to_string(siege.state->server_now_ms());
    const std::string nonce = next_nonce();
    const std::string text = siege.state->session() + "\nGET\n/deck\n" + time + "\n" + nonce + "\n";
    const std::string sign = hex_encode(hmac_sha256(siege.key, std::as_bytes(std::span(text))));
    return "GET /deck HTTP/1.1\r\nHost: phone\r\nX-Kv-Time: " + time + "\r\nX-Kv-Nonce: " + nonce
        + "\r\nX-Kv-Sign: " + sign + "\r\n\r\n";
}

// True when the phone's signed "/deck" got its 200 answer.
bool phone_poll(const PlaceSiege& siege)
{
    auto socket = platform::connect_tcp(siege.phone, siege.port);
    if (!socket)
        return false;
    const std::string request = signed_deck_request(siege);
    if (!platform::send_all(*socket, std::as_bytes(std::span(request))))
        return false;
    std::string answer;
    std::array<std::byte, 4096> buffer {};
    for (;;) {
        const auto count = platform::receive_some(*socket, buffer, 5s);
        if (!count || !*count)
            return false;
        if (**count == 0)
            return answer.starts_with("HTTP/1.1 200 ");
        answer.append(reinterpret_cast<const char*>(buffer.data()), **count);
    }
}

}

SiegeOutcome run_place_siege(const PlaceSiege& siege)
{
    SiegeOutcome outcome;
    // 1. The phone shows the pairing key once before the attack, as a paired phone has done.
    outcome.paired = phone_poll(siege);
    // 2. The slow peers, spread over their addresses, take what places they can.
    std::atomic<bool> stop { false };
    std::vector<std::thread> peers;
    for (std::size_t index = 0; index < siege.slow_connections && !siege.attackers.empty(); ++index) {
        const auto from = siege.attackers[index % siege.attackers.size()];
        peers.emplace_back([&siege, from, &stop] { slow_peer(siege, from, stop); });
    }
    std::this_thread::sleep_for(siege.byte_gap);
    // 3. The phone polls on a fixed beat, whatever each poll took.
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t poll = 0; poll < siege.polls; ++poll) {
        std::this_thread::sleep_until(started + siege.poll_gap * static_cast<int>(poll));
        outcome.polls += 1;
        if (phone_poll(siege))
            outcome.answered += 1;
    }
    stop.store(true);
    for (auto& peer : peers)
        peer.join();
    return outcome;
}

}
