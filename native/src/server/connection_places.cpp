#include "server/connection_places.h"

#include "server/address_class.h"

#include <algorithm>

namespace kelvor {
namespace {

// The peer an address stands for. Any program on this computer may connect from any loopback address, so
// they all are one peer.
std::uint32_t peer_key(platform::Ipv4Address address)
{
    if (classify_address(address) == AddressClass::Loopback)
        return 0x7f000000;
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

std::optional<Place> ConnectionPlaces::take(platform::Ipv4Address peer, EndConnection end)
{
    const auto now = m_clock();
    const auto key = peer_key(peer);
    std::lock_guard guard { m_lock };
    const bool unpaired = !is_paired(key);
    // 1. One peer holds only its share, however many connections it opens.
    const std::size_t own = held_by(key);
    if (own >= places_per_address)
        return std::nullopt;
    // 2. With no place free for it, a newcomer takes one from a connection that is still reading: a phone
    //    from any peer without the key, anyone else only from a peer that holds two places more than it.
    if (!has_free_place(unpaired)) {
        const auto victim = oldest_reading(key, unpaired ? own + 2 : 1);
        if (victim == m_holders.end() || m_ended.size() >= connection_limit)
            return std::nullopt;
        end_holder(victim);
    }
    // 3. The place is this connection's.
    const std::uint64_t id = m_next_id++;
    m_holders.emplace(id, Holder { key, now, unpaired, true, std::move(end) });
    m_held->fetch_add(1);
    m_held_by_peer[key] += 1;
    if (unpaired)
        m_unpaired_held += 1;
    return Place { id, peer };
}

void ConnectionPlaces::free_one()
{
    std::lock_guard guard { m_lock };
    // The newcomer is not known yet, so it counts as a peer that holds no place; 255.255.255.255 is never
    // a peer that is served.
    const auto victim = oldest_reading(0xffffffff, 2);
    if (victim != m_holders.end() && m_ended.size() < connection_limit)
        end_holder(victim);
}

void ConnectionPlaces::finish_reading(const Place& place)
{
    std::lock_guard guard { m_lock };
    if (const auto holder = m_holders.find(place.id); holder != m_holders.end())
        holder->second.reading = false;
}

void ConnectionPlaces::give_back(const Place& place)
{
    std::lock_guard guard { m_lock };
    const auto holder = m_holders.find(place.id);
    if (holder == m_holders.end()) {
        m_ended.erase(place.id);
        return;
    }
    release(holder->second);
    m_holders.erase(holder);
}

void ConnectionPlaces::note_signed_request(platform::Ipv4Address peer)
{
    const auto now = m_clock();
    std::lock_guard guard { m_lock };
    m_phones[peer_key(peer)] = now;
    if (m_phones.size() <= remembered_phones)
        return;
    const auto oldest = std::min_element(m_phones.begin(), m_phones.end(),
        [](const auto& left, const auto& right) { return left.second < right.second; });
    m_phones.erase(oldest);
}

bool ConnectionPlaces::is_paired(std::uint32_t peer) const
{
    return m_phones.contains(peer);
}

std::size_t ConnectionPlaces::held_by(std::uint32_t peer) const
{
    const auto held = m_held_by_peer.find(peer);
    return held == m_held_by_peer.end() ? 0 : held->second;
}

bool ConnectionPlaces::has_free_place(bool unpaired) const
{
    if (m_held->load() >= connection_limit)
        return false;
    // The last places wait for a paired phone, so that it finds one without taking anyone's.
    return !unpaired || m_unpaired_held < connection_limit - paired_places;
}

ConnectionPlaces::Holders::iterator ConnectionPlaces::oldest_reading(std::uint32_t newcomer, std::size_t at_least)
{
    auto oldest = m_holders.end();
    for (auto holder = m_holders.begin(); holder != m_holders.end(); ++holder) {
        const Holder& it = holder->second;
        if (!it.reading || !it.unpaired || it.peer == newcomer || is_paired(it.peer) || held_by(it.peer) < at_least)
            continue;
        if (oldest == m_holders.end() || it.since < oldest->second.since)
            oldest = holder;
    }
    return oldest;
}

void ConnectionPlaces::end_holder(Holders::iterator holder)
{
    release(holder->second);
    m_ended.insert(holder->first);
    // Its thread still owns the connection and gives the place back before it closes it, so the
    // connection is open while the lock is held here.
    if (holder->second.end)
        holder->second.end();
    m_holders.erase(holder);
}

void ConnectionPlaces::release(const Holder& holder)
{
    if (holder.unpaired)
        m_unpaired_held -= 1;
    const auto held = m_held_by_peer.find(holder.peer);
    if (--held->second == 0)
        m_held_by_peer.erase(held);
    m_held->fetch_sub(1);
}

}
