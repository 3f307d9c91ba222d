#pragma once

#include "platform/socket.h"
#include "server/server_shared.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace kelvor {

// Connections served at once; the next is closed unanswered until one of them gives its place back.
constexpr std::size_t connection_limit = 24;
// Places that one address may hold at once, so that no single peer on the network can take them all.
constexpr std::size_t places_per_address = 8;
// Places that only a paired phone may take, so that peers without the key can never hold every place.
constexpr std::size_t paired_places = 4;
// How long an address counts as a paired phone's after a signed request from it was accepted.
constexpr std::chrono::minutes paired_memory { 2 };

// A place as it was taken, to be given back when its connection ends.
struct Place {
    platform::Ipv4Address peer;
    // The peer was not known as paired when it took the place, so the place is one of those open to all.
    bool unpaired { false };
};

// Who holds the phone server's connection places. The accept thread takes them and the connection threads
// give them back and record signed requests, so every operation takes the one lock of this object.
// Loopback peers are this computer itself: they count as paired and have no limit of their own.
class ConnectionPlaces {
public:
    // `held` counts the places taken; it is readable without the lock, and its owner outlives this.
    explicit ConnectionPlaces(
        std::shared_ptr<std::atomic<std::size_t>> held, MonotonicClock clock = std::chrono::steady_clock::now);

    // A place for a connection from `peer`, or nothing when every place that `peer` may take is held.
    std::optional<Place> take(platform::Ipv4Address peer);
    // Frees a place that `take` gave.
    void give_back(const Place& place);
    // Remembers that a signed request from `peer` was accepted now, so `peer` counts as paired for a while.
    void note_signed_request(platform::Ipv4Address peer);

private:
    bool is_paired(std::uint32_t peer, std::chrono::steady_clock::time_point now) const;

    const std::shared_ptr<std::atomic<std::size_t>> m_held;
    const MonotonicClock m_clock;
    std::mutex m_lock;
    // Places held by peers that were not paired when they took them.
    std::size_t m_unpaired_held { 0 };
    // Places held per peer address other than loopback; an address that holds none has no entry.
    std::unordered_map<std::uint32_t, std::size_t> m_held_by_peer;
    // When a signed request from each address was last accepted, for the last `paired_memory`.
    std::unordered_map<std::uint32_t, std::chrono::steady_clock::time_point> m_last_signed;
};

// The place of one admitted connection. It is given back once: when the connection says so, or at the
// latest when this is destroyed, so that no path of a connection can keep its place.
class ConnectionPlace {
public:
    ConnectionPlace(std::shared_ptr<ConnectionPlaces> places, Place place)
        : m_places(std::move(places))
        , m_place(place)
    {
    }
    ConnectionPlace(ConnectionPlace&& other) noexcept
        : m_places(std::exchange(other.m_places, nullptr))
        , m_place(other.m_place)
    {
    }
    ConnectionPlace& operator=(ConnectionPlace&&) = delete;
    ConnectionPlace(const ConnectionPlace&) = delete;
    ConnectionPlace& operator=(const ConnectionPlace&) = delete;
    ~ConnectionPlace() { give_back(); }

    // Frees the place now; later calls do nothing.
    void give_back()
    {
        if (auto places = std::exchange(m_places, nullptr))
            places->give_back(m_place);
    }
    // Records that a signed request from this connection's peer was accepted.
    void note_signed_request() const
    {
        if (m_places)
            m_places->note_signed_request(m_place.peer);
    }

private:
    std::shared_ptr<ConnectionPlaces> m_places;
    Place m_place;
};

}
