#pragma once

#include "platform/key_event.h"
#include "util/result.h"

#include <span>

namespace kelvor::platform {

// Hands the events to the system's keyboard input in one batch, in order, as if typed on the keyboard;
// they go to whatever window has the focus. Batches from several threads never interleave. The error is
// the sentence that the system refused the keys ("The system blocked the keys" on Linux, "Windows blocked
// the keys" on Windows).
[[nodiscard]] Result<void> deliver_key_events(std::span<const KeyEvent> events);

}
