#pragma once

#include "server/byte_source.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

namespace kelvor::test {

// A peer on a clock of its own: each step's bytes arrive a given time after the previous step, and a read
// that would wait longer than its time-out returns empty-handed with the clock moved by the time-out.
class ScriptedSource final : public ByteSource {
public:
    struct Step {
        std::chrono::milliseconds after { 0 };
        std::string bytes;
    };
    // What the peer does after its last step.
    enum class Then { EndsSending, FallsSilent, Resets };

    ScriptedSource(std::deque<Step> steps, Then then)
        : m_steps(std::move(steps))
        , m_then(then)
    {
    }

    Result<std::optional<std::size_t>> read_some(std::span<std::byte> into, std::chrono::nanoseconds timeout) override
    {
        if (m_steps.empty())
            return after_last_step(timeout);
        Step& step = m_steps.front();
        if (step.after > timeout) {
            m_now += timeout;
            step.after -= std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
            return std::optional<std::size_t> {};
        }
        m_now += step.after;
        step.after = {};
        const std::size_t count = std::min(into.size(), step.bytes.size());
        std::memcpy(into.data(), step.bytes.data(), count);
        step.bytes.erase(0, count);
        m_bytes_given += count;
        if (step.bytes.empty())
            m_steps.pop_front();
        return std::optional<std::size_t> { count };
    }

    std::chrono::steady_clock::time_point now() const override { return m_now; }

    // Time on this source's clock since it was made.
    std::chrono::milliseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_now - m_start);
    }
    std::size_t bytes_given() const { return m_bytes_given; }

private:
    Result<std::optional<std::size_t>> after_last_step(std::chrono::nanoseconds timeout)
    {
        if (m_then == Then::Resets)
            return fail("recv: Connection reset by peer");
        if (m_then == Then::EndsSending)
            return std::optional<std::size_t> { 0 };
        m_now += timeout;
        return std::optional<std::size_t> {};
    }

    std::deque<Step> m_steps;
    Then m_then;
    // Far from the clock's epoch, so that a subtraction that goes wrong shows.
    const std::chrono::steady_clock::time_point m_start { std::chrono::hours(1000) };
    std::chrono::steady_clock::time_point m_now { m_start };
    std::size_t m_bytes_given { 0 };
};

}
