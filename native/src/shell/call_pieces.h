#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

// The bridge script posts a long call in pieces, each a message of its own, so that no single message holds
// the desktop's main thread for long while it is read (a save with pictures carries tens of megabytes).
// Every piece but the last begins with `more_pieces`, the last with `last_piece`; a call posted whole begins
// with its JSON text's "{".
inline constexpr char more_pieces = '+';
inline constexpr char last_piece = '.';

// Joins the pieces that one window's page posts, in the order they come. One per window; main thread only.
class CallPieces {
public:
    // Takes one message that the page of `generation` posted, and hands `deliver` the text of the call that
    // it completes: the message itself when it is a whole call, else the pieces joined. An unfinished call
    // is dropped when a whole one or a piece from a newer page comes instead: its page has gone, or it broke
    // off.
    void take(std::uint64_t generation, std::string_view message, const std::function<void(std::string_view)>& deliver);

private:
    std::uint64_t m_generation { 0 };
    std::vector<std::string> m_pieces; // Of the unfinished call, without their marks.
};

}
