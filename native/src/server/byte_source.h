#pragma once

#include "util/result.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

namespace kelvor {

// Where a request's bytes come from: a connection, or a test's or fuzzer's script. The source also owns
// the clock that its waits are measured on, so that a scripted source can tell time without sleeping.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads at most `into.size()` bytes, waiting at most `timeout` for the first of them. Gives the count
    // (0 once the peer has ended its sending), or nothing when the time-out ran out first.
    [[nodiscard]] virtual Result<std::optional<std::size_t>> read_some(
        std::span<std::byte> into, std::chrono::nanoseconds timeout)
        = 0;
    // The current instant of the clock that the time-outs of `read_some` run on.
    virtual std::chrono::steady_clock::time_point now() const = 0;
};

}
