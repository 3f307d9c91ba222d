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
// The shell runs this script in the page for each piece it has taken: the page keeps only a few pieces on
// their way, so that the window's loop gets its turn between them.
inline constexpr std::string_view piece_taken_script = "window.__kelvorPieceTaken();";

// Whether a message that a page posted is a piece of a long call.
inline bool is_call_piece(std::string_view message)
{
    return !message.empty() && (message.front() == more_pieces || message.front() == last_piece);
}

// A call that a page has posted, complete: a message posted whole, or the pieces of a long one.
struct PostedCall {
    std::string_view whole; // The message, when posted whole; valid only while the call is being delivered.
    std::vector<std::string> pieces; // Of a long call, in order, without their marks; empty for a whole one.

    bool in_pieces() const { return !pieces.empty(); }
};

// The call's text: the whole message, or the pieces joined into one buffer of the whole size, filled once
// (growing it piece by piece would copy tens of megabytes over and over).
std::string posted_call_text(const PostedCall& call);

// Gathers the pieces that one window's page posts, in the order they come. One per window; main thread only.
class CallPieces {
public:
    // Takes one message that the page of `generation` posted, and hands `deliver` the call that it completes:
    // the message itself when it is a whole call, else the pieces gathered, which are joined only where the
    // call is read. An unfinished call is dropped when a whole one or a piece from a newer page comes instead:
    // its page has gone, or it broke off.
    void take(std::uint64_t generation, std::string_view message, const std::function<void(PostedCall)>& deliver);

private:
    std::uint64_t m_generation { 0 };
    std::vector<std::string> m_pieces; // Of the unfinished call, without their marks.
};

}
