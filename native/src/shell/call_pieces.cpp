/*
 * Gathers a page's marked pieces in CallPieces::take and delivers the call once the last piece
 * comes; posted_call_text then joins those pieces into a buffer sized once.
 */
#include "shell/call_pieces.h"

#include <cstddef>
#include <utility>

namespace kelvor {

std::string posted_call_text(const PostedCall& call)
{
    if (!call.in_pieces())
        return std::string(call.whole);
    std::size_t size = 0;
    for (const auto& piece : call.pieces)
        size += piece.size();
    std::string whole;
    whole.reserve(size);
    for (const auto& piece : call.pieces)
        whole.append(piece);
    return whole;
}

void CallPieces::take(
    std::uint64_t generation, std::string_view message, const std::function<void(PostedCall)>& deliver)
{
    const bool piece = is_call_piece(message);
    // A whole message, or a piece from a newer page generation, drops any unfinished call.
    if (!piece || generation != m_generation)
        m_pieces.clear();
    m_generation = generation;
    if (!piece)
        return deliver(PostedCall { message, {} });
    m_pieces.emplace_back(message.substr(1));
    if (message.front() == more_pieces)
        return;
    // The exchange leaves the gatherer empty for the next call.
    deliver(PostedCall { {}, std::exchange(m_pieces, {}) });
}

}
