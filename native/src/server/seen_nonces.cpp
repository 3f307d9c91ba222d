#include "server/seen_nonces.h"

#include <algorithm>

namespace kelvor {

namespace {

// A nonce must be remembered for as long as a request carrying it could still pass the time window of
// 20000 ms on either side, so the memory is twice the window.
constexpr std::uint64_t nonce_memory_ms = 40000;

bool is_too_old(std::uint64_t stamped, std::uint64_t now_ms)
{
    // An entry stamped later than now has age 0 rather than a huge wrapped age.
    return now_ms > stamped && now_ms - stamped > nonce_memory_ms;
}

}

void SeenNonces::prune(std::uint64_t now_ms)
{
    while (!m_by_age.empty() && is_too_old(m_by_age.front().stamped, now_ms)) {
        m_nonces.erase(m_nonces.find(*m_by_age.front().nonce));
        m_by_age.pop_front();
    }
}

bool SeenNonces::remember(const std::string& nonce, std::uint64_t now_ms)
{
    const auto [entry, inserted] = m_nonces.insert(nonce);
    if (!inserted)
        return false;
    const Accepted accepted { now_ms, &*entry };
    // Stamps come almost in order: only two requests that read the clock and then reach the lock in the
    // other order, or a clock that ran back, place an entry before the newest one.
    if (m_by_age.empty() || m_by_age.back().stamped <= now_ms) {
        m_by_age.push_back(accepted);
        return true;
    }
    const auto later = std::upper_bound(m_by_age.begin(), m_by_age.end(), now_ms,
        [](std::uint64_t stamped, const Accepted& other) { return stamped < other.stamped; });
    m_by_age.insert(later, accepted);
    return true;
}

}
