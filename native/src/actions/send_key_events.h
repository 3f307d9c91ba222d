#pragma once

#include "platform/key_event.h"
#include "platform/keyboard.h"
#include "util/result.h"

#include <span>

namespace kelvor {

// Gives the events to the system through `keyboard` in one batch, in order, so that they reach the focused
// window whole. No events gives "Nothing to type"; a system that refuses them gives its "blocked the keys"
// message. Events that the system took before it refused are not taken back.
[[nodiscard]] Result<void> send_key_events(platform::Keyboard& keyboard, std::span<const KeyEvent> events);

}
