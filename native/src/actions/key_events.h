#pragma once

#include "actions/shortcut_key.h"
#include "platform/key_event.h"

#include <span>
#include <string_view>
#include <vector>

namespace kelvor {

// The events that press a shortcut: every key pressed in the order given, then released in reverse.
std::vector<KeyEvent> shortcut_key_events(std::span<const ShortcutKey> keys);

// The events that type a UTF-8 text, one pressed and released UTF-16 unit at a time: a tab as the Tab
// key, a line feed as the Enter key, carriage returns left out (so CR LF gives one Enter).
std::vector<KeyEvent> text_key_events(std::string_view text);

}
