#include "server/server_shared.h"

#include "util/hex.h"

#include <utility>

namespace kelvor {

namespace {

// A phone page in view asks for the view every 1.5 s, so a phone quiet for this long is gone.
constexpr std::chrono::seconds connected_for { 6 };

}

ServerShared::ServerShared(
    std::vector<std::byte> pairing_key, std::string session, PressCallback on_press, MonotonicClock clock)
    : m_session(std::move(session))
    , m_clock(clock ? std::move(clock) : MonotonicClock(std::chrono::steady_clock::now))
    , m_started(m_clock())
    , m_on_press(std::move(on_press))
    , m_pairing_key(std::move(pairing_key))
    , m_view { 0, std::make_shared<const std::string>("null") }
{
}

std::uint64_t ServerShared::server_now_ms() const
{
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - m_started);
    // A monotonic clock never runs back, but an injected one might; the server time never goes below 0.
    if (elapsed.count() < 0)
        return 0;
    return static_cast<std::uint64_t>(elapsed.count());
}

std::string ServerShared::key_hex() const
{
    std::lock_guard lock(m_key_lock);
    return hex_encode(m_pairing_key);
}

std::vector<std::byte> ServerShared::key() const
{
    std::lock_guard lock(m_key_lock);
    return m_pairing_key;
}

void ServerShared::set_view(std::string text)
{
    // The bytes are moved into their shared home before the lock is taken. The old text leaves the lock in
    // `shared` and is freed after it, once no reader holds it, so a large view never lengthens the hold.
    auto shared = std::make_shared<const std::string>(std::move(text));
    std::lock_guard lock(m_view_lock);
    m_view.revision += 1;
    std::swap(m_view.text, shared);
}

PhoneViewState ServerShared::view() const
{
    std::lock_guard lock(m_view_lock);
    return m_view;
}

std::uint64_t ServerShared::view_revision() const
{
    std::lock_guard lock(m_view_lock);
    return m_view.revision;
}

void ServerShared::set_key(std::vector<std::byte> key)
{
    // 1. Replace the key. Its lock is released before the contact lock is taken: the two are never nested.
    {
        std::lock_guard lock(m_key_lock);
        std::swap(m_pairing_key, key);
    }
    // 2. A phone paired with the old key is no longer connected.
    std::lock_guard lock(m_contact_lock);
    m_last_contact.reset();
}

bool ServerShared::phone_connected() const
{
    std::optional<std::chrono::steady_clock::time_point> last_contact;
    {
        std::lock_guard lock(m_contact_lock);
        last_contact = m_last_contact;
    }
    if (!last_contact)
        return false;
    // Whole seconds count: 5.999 s after the contact is still connected, 6.000 s is not.
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(m_clock() - *last_contact);
    return elapsed < connected_for;
}

void ServerShared::set_link_down(std::string reason)
{
    std::lock_guard lock(m_link_lock);
    if (!m_link_down)
        m_link_down = std::move(reason);
}

std::optional<std::string> ServerShared::link_down() const
{
    std::lock_guard lock(m_link_lock);
    return m_link_down;
}

bool ServerShared::record_nonce(const std::string& nonce, std::uint64_t server_time_ms)
{
    // The injected clock is outside code, so it is read before any lock is taken.
    auto contact = m_clock();
    // 1. Forget what has gone stale, then test and insert under one hold, so two requests with the same
    //    nonce can never both pass.
    std::lock_guard nonce_lock(m_nonce_lock);
    m_seen_nonces.prune(server_time_ms);
    if (!m_seen_nonces.remember(nonce, server_time_ms))
        return false;
    // 2. Still holding the nonce lock: this is the one place where two locks of this state nest.
    std::lock_guard contact_lock(m_contact_lock);
    m_last_contact = contact;
    return true;
}

std::shared_ptr<ServerShared> new_server_shared(
    std::vector<std::byte> pairing_key, std::string session, PressCallback on_press, MonotonicClock clock)
{
    return std::make_shared<ServerShared>(
        std::move(pairing_key), std::move(session), std::move(on_press), std::move(clock));
}

}
