#include "server/connection_places.h"

#include "server/address_class.h"

namespace kelvor {
namespace {

std::uint32_t address_key(platform::Ipv4Address address)
{
    std::uint32_t key = 0;
    for (auto byte : address.bytes)
        key = (key << 8) | byte;
    return key;
}

}

ConnectionPlaces::ConnectionPlaces(std::shared_ptr<std::atomic<std::size_t>> held, MonotonicClock clock)
    : m_held(std::move(held))
    , m_clock(std::move(clock))
{
}

std::optional<Place> ConnectionPlaces::take(platform::Ipv4Address peer)
{
    const auto now = m_clock();
    const bool is_local = classify_address(peer) == AddressClass::Loopback;
    const auto key = address_key(peer);
    std::lock_guard guard { m_lock };
    // 1. Never more than the limit in all.
    if (m_held->load() >= connection_limit)
        return std::nullopt;
    // 2. One address of the network holds only its share, however many connections it opens.
    const auto by_peer = m_held_by_peer.find(key);
    if (!is_local && by_peer != m_held_by_peer.end() && by_peer->second >= places_per_address)
        return std::nullopt;
    // 3. The last places wait for a paired phone, so slow peers without the key cannot lock it out.
    const bool unpaired = !is_local && !is_paired(key, now);
    if (unpaired && m_unpaired_held >= connection_limit - paired_places)
        return std::nullopt;
    m_held->fetch_add(1);
    if (unpaired)
        m_unpaired_held += 1;
    if (!is_local)
        m_held_by_peer[key] += 1;
    return Place { peer, unpaired };
}

void ConnectionPlaces::give_back(const Place& place)
{
    std::lock_guard guard { m_lock };
    if (place.unpaired)
        m_unpaired_held -= 1;
    if (classify_address(place.peer) != AddressClass::Loopback) {
        const auto held = m_held_by_peer.find(address_key(place.peer));
        if (--held->second == 0)
            m_held_by_peer.erase(held);
    }
    m_held->fetch_sub(1);
}

void ConnectionPlaces::note_signed_request(platform::Ipv4Address peer)
{
    const auto now = m_clock();
    std::lock_guard guard { m_lock };
    // Only peers with the key get here, so the memory stays small; what has run out is dropped.
    std::erase_if(m_last_signed, [&](const auto& entry) { return now - entry.second > paired_memory; });
    m_last_signed[address_key(peer)] = now;
}

bool ConnectionPlaces::is_paired(std::uint32_t peer, std::chrono::steady_clock::time_point now) const
{
    const auto signed_at = m_last_signed.find(peer);
    return signed_at != m_last_signed.end() && now - signed_at->second <= paired_memory;
}

}
