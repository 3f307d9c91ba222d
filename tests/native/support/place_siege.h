#pragma once

#include "platform/socket.h"
#include "server/server_shared.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvor::test {

// An attack on the phone server's connection places: slow peers that each trickle one byte at a time, so
// that every place they get is held until the request deadline cuts it, and that open a new connection as
// soon as one is closed. Meanwhile a paired phone polls the signed "/deck" and counts its answers.
// The tests and the benchmark share it; it uses no test framework. The benchmark runs it on the program's
// own limits; the tests shorten the server's deadline and every gap here alike.
struct PlaceSiege {
    std::uint16_t port { 0 };
    // The server's state, for the session and the clock that the phone signs with.
    const ServerShared* state { nullptr };
    std::vector<std::byte> key;
    // The phone's address. Every address here and below is one of this computer's own, so that a
    // connection to it comes from it.
    platform::Ipv4Address phone;
    // The slow connections are spread evenly over these addresses.
    std::vector<platform::Ipv4Address> attackers;
    std::size_t slow_connections { 30 };
    std::size_t polls { 100 };
    std::chrono::milliseconds poll_gap { 500 };
    // How long a slow peer waits between its bytes; well inside the server's time-out for silence.
    std::chrono::milliseconds byte_gap { 1000 };
};

// What the phone saw.
struct SiegeOutcome {
    // The phone's signed request before the attack, which pairs its address; false when even that failed.
    bool paired { false };
    std::size_t polls { 0 };
    std::size_t answered { 0 };
};

// Pairs the phone with one signed request, starts the slow peers, lets them take their places for one
// `byte_gap`, then polls `polls` times, `poll_gap` apart, and stops the slow peers before it returns.
SiegeOutcome run_place_siege(const PlaceSiege& siege);

}
