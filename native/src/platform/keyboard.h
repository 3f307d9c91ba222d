#pragma once

#include "platform/key_event.h"
#include "util/result.h"

#include <memory>
#include <span>

namespace kelvor::platform {

// The system's keyboard input, one per run, with what typing keeps from one batch to the next (on X, the
// connection and the spare keys that earlier batches bound). Every thread that types holds a shared
// handle to it, so it ends after the last batch, not while a press is still typing at the end of a run.
class Keyboard {
public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Hands the events to the system in one batch, in order, as if typed on the keyboard; they go to
    // whatever window has the focus. Batches from several threads never interleave. The error is the
    // sentence that the system refused the keys ("The system blocked the keys" on Linux, "Windows blocked
    // the keys" on Windows).
    [[nodiscard]] Result<void> deliver(std::span<const KeyEvent> events);

    // What the system's implementation keeps; defined beside it, and reached only from there.
    struct State;
    State& state() { return *m_state; }

private:
    std::unique_ptr<State> m_state;
};

}
