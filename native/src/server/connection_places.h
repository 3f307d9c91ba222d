#pragma once

#include "platform/socket.h"
#include "server/server_shared.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace kelvor {

// Connections served at once; beyond it a new connection takes the place of one that holds more than its
// share, or is closed unanswered.
constexpr std::size_t connection_limit = 24;
// Places that one peer may hold at once, so that no single peer can take them all. Every loopback address
// is the one peer "this computer", whichever program or user connects.
constexpr std::size_t places_per_address = 8;
// Places that only a paired phone may take, so that a phone finds one free without taking anyone's.
constexpr std::size_t paired_places = 4;
// Addresses remembered as a paired phone's. Only a peer with the key can add one, so the bound only keeps
// many phones over a long run from growing the memory; the one that signed longest ago is forgotten first.
constexpr std::size_t remembered_phones = 32;

// A place as it was taken, to be given back when its connection ends.
struct Place {
    // Which place: ids rise in the order the places were taken.
    std::uint64_t id { 0 };
    platform::Ipv4Address peer;
};

// Ends a connection whose place was given to another: its thread wakes, finds the connection gone and
// ends. Called with the places' lock held, before the connection's own thread has given the place back.
using EndConnection = std::function<void()>;

// Who holds the phone server's connection places. The accept thread takes them and the connection threads
// mark them, give them back and record signed requests, so every operation takes the one lock of this.
//
// A new connection that finds no free place for itself may take the place of a connection that is still
// reading its request: a paired phone takes the oldest of those held by peers that are not paired; any
// other peer takes the oldest of those held by a peer with at least two places more than it has. So a
// slow peer cannot hold places against newcomers, a phone's request, which needs milliseconds, gets
// through, and a place only ever moves towards an even share: newcomers cannot take each other's places
// back and forth for ever.
class ConnectionPlaces {
public:
    // `held` counts the places taken; it is readable without the lock, and its owner outlives this.
    explicit ConnectionPlaces(
        std::shared_ptr<std::atomic<std::size_t>> held, MonotonicClock clock = std::chrono::steady_clock::now);

    // A place for a connection from `peer`, free or taken from another connection (which is ended), or
    // nothing when `peer` may have none now. `end` ends this connection should its place be taken later.
    std::optional<Place> take(platform::Ipv4Address peer, EndConnection end);
    // Frees a place for a connection that the system has no room for yet, as `take` would for a peer that
    // holds none: the oldest still reading of a peer without the key that holds two or more, if any.
    void free_one();
    // Marks that the place's connection has its whole request: from now on it keeps its place to the end.
    void finish_reading(const Place& place);
    // Frees a place that `take` gave, unless it was taken by another meanwhile.
    void give_back(const Place& place);
    // Remembers that a signed request from `peer` was accepted: it counts as a paired phone's from now on.
    void note_signed_request(platform::Ipv4Address peer);

private:
    struct Holder {
        std::uint32_t peer { 0 };
        std::chrono::steady_clock::time_point since;
        // Taken while its peer was not paired, so the place is one of those open to all.
        bool unpaired { false };
        bool reading { true };
        EndConnection end;
    };
    using Holders = std::map<std::uint64_t, Holder>;

    bool is_paired(std::uint32_t peer) const;
    std::size_t held_by(std::uint32_t peer) const;
    bool has_free_place(bool unpaired) const;
    // The oldest place of a connection still reading, taken by a peer without the key other than
    // `newcomer`, that holds at least `at_least` places; the end of the holders when there is none.
    Holders::iterator oldest_reading(std::uint32_t newcomer, std::size_t at_least);
    void end_holder(Holders::iterator holder);
    void release(const Holder& holder);

    const std::shared_ptr<std::atomic<std::size_t>> m_held;
    const MonotonicClock m_clock;
    std::mutex m_lock;
    std::uint64_t m_next_id { 1 };
    Holders m_holders;
    // Places whose connections were ended for another and whose threads have not yet given them back.
    // Bounded, so that the threads of ended connections cannot pile up beyond one per place.
    std::set<std::uint64_t> m_ended;
    // Places held by peers that were not paired when they took them.
    std::size_t m_unpaired_held { 0 };
    // Places held per peer; a peer that holds none has no entry.
    std::unordered_map<std::uint32_t, std::size_t> m_held_by_peer;
    // When each remembered phone's address last signed a request.
    std::unordered_map<std::uint32_t, std::chrono::steady_clock::time_point> m_phones;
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
    // Records that the whole request is in, so no newcomer takes this place any more.
    void finish_reading() const
    {
        if (m_places)
            m_places->finish_reading(m_place);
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
