#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_set>

namespace kelvor {

// The nonces of accepted signed requests, each with the server time at which it was accepted, remembered
// for 40000 ms. Not locked: its owner holds a lock around every call.
class SeenNonces {
public:
    // Forgets every entry older than 40000 ms at `now_ms`; an entry stamped later than `now_ms` has age 0
    // and stays. The oldest entries sit at the front, so this costs constant time for each entry forgotten.
    void prune(std::uint64_t now_ms);
    // Records `nonce` as accepted at `now_ms` and answers true, unless it is still remembered; then it
    // answers false and changes nothing.
    bool remember(const std::string& nonce, std::uint64_t now_ms);
    // The number of nonces remembered.
    std::size_t size() const { return m_nonces.size(); }

private:
    // One acceptance; `nonce` points at its text in `m_nonces`, which keeps its address while the set grows.
    struct Accepted {
        std::uint64_t stamped;
        const std::string* nonce;
    };
    std::unordered_set<std::string> m_nonces;
    // Ordered by stamp, and among equal stamps by acceptance.
    std::deque<Accepted> m_by_age;
};

}
