#pragma once

#include "server/press_outcome.h"
#include "server/seen_nonces.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelvor {

// Runs the action of a button id; called from connection threads, several at once, by the "/press" route.
// The server knows no actions: the program binds this to `press_button` over its actions map and keyboard
// (`press_callback` in app/setup.cpp); tests bind their own.
using PressCallback = std::function<PressOutcome(const std::string& button_id)>;

// The monotonic clock that the server reads; tests hand in their own.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// The phone view as served: revision and text change together. The text is shared and never changed, so a
// reader holds it without copying, however large it is, while a newer view replaces it.
struct PhoneViewState {
    std::uint64_t revision { 0 };
    std::shared_ptr<const std::string> text;
};

// The phone server's state, one per run, shared by the core and every server thread.
// Each lock is taken alone, except that `seen_nonces` is held while `last_contact` is taken.
class ServerShared {
public:
    ServerShared(std::vector<std::byte> pairing_key, std::string session, PressCallback on_press,
        MonotonicClock clock = std::chrono::steady_clock::now);

    // Whole milliseconds since this state was built, on the monotonic clock.
    std::uint64_t server_now_ms() const;
    // The pairing key as lower-case hex; empty when there is no key.
    std::string key_hex() const;
    // A copy of the pairing key, taken under its lock.
    std::vector<std::byte> key() const;
    // Replaces the view text and raises the revision by one, always. The text is moved in, never copied.
    void set_view(std::string text);
    // The revision with its matching view text, which is shared rather than copied.
    PhoneViewState view() const;
    // The revision alone, for a phone that may already show it.
    std::uint64_t view_revision() const;
    // Replaces the pairing key, then forgets the last contact.
    void set_key(std::vector<std::byte> key);
    // True when a signed request was accepted fewer than 6 whole seconds ago.
    bool phone_connected() const;
    // Records that the server stopped accepting phones for good, and why. The first reason is kept.
    void set_link_down(std::string reason);
    // Why the server no longer accepts phones; nothing while it does.
    std::optional<std::string> link_down() const;

    const std::string& session() const { return m_session; }
    const PressCallback& on_press() const { return m_on_press; }
    std::chrono::steady_clock::time_point now() const { return m_clock(); }

    // Records an accepted nonce with the current server time, unless it was seen within the last 40000 ms,
    // and sets the last contact. Returns false (and records nothing) for a nonce already seen.
    bool record_nonce(const std::string& nonce, std::uint64_t server_time_ms);

    std::atomic<std::size_t> active_connections { 0 };

private:
    const std::string m_session;
    const MonotonicClock m_clock;
    const std::chrono::steady_clock::time_point m_started;
    const PressCallback m_on_press;
    mutable std::mutex m_key_lock;
    std::vector<std::byte> m_pairing_key;
    mutable std::mutex m_view_lock;
    PhoneViewState m_view;
    std::mutex m_nonce_lock;
    SeenNonces m_seen_nonces;
    mutable std::mutex m_contact_lock;
    std::optional<std::chrono::steady_clock::time_point> m_last_contact;
    mutable std::mutex m_link_lock;
    std::optional<std::string> m_link_down;
};

// Builds the one state of a run; `started` is now.
std::shared_ptr<ServerShared> new_server_shared(std::vector<std::byte> pairing_key, std::string session,
    PressCallback on_press, MonotonicClock clock = std::chrono::steady_clock::now);

}
