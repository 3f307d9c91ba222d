#pragma once

#include "util/result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>

namespace kelvor {

// How many kept copies of unreadable decks stay in the data folder; the oldest go first.
constexpr std::size_t kept_unreadable_decks = 5;

// Copies "deck.json", byte for byte, to a new file "deck.unreadable-{UTC date and time}.json" beside it
// that no save ever replaces, and answers the new file's path. The editor asks for this before it saves
// over a deck that it could not read or had to repair. A name in use gets "-2", "-3" and so on added; the
// copy is readable by this user only. Of such copies, the newest `kept_unreadable_decks` stay. Fails with
// the path and the system error text when there is no deck file, it cannot be read, or the copy cannot
// be written; a failed copy leaves no file.
[[nodiscard]] Result<std::filesystem::path> keep_unreadable_deck(std::chrono::system_clock::time_point now);

}
