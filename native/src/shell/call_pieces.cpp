#include "shell/call_pieces.h"

#include <cstddef>

namespace kelvor {

void CallPieces::take(
    std::uint64_t generation, std::string_view message, const std::function<void(std::string_view)>& deliver)
{
    const bool piece = !message.empty() && (message.front() == more_pieces || message.front() == last_piece);
    if (!piece || generation != m_generation)
        m_pieces.clear();
    m_generation = generation;
    if (!piece)
        return deliver(message);
    m_pieces.emplace_back(message.substr(1));
    if (message.front() == more_pieces)
        return;
    // One buffer of the whole size, filled once: growing it piece by piece would copy tens of megabytes
    // over and over. The pieces are let go as soon as the call has them.
    std::size_t size = 0;
    for (const auto& kept : m_pieces)
        size += kept.size();
    std::string whole;
    whole.reserve(size);
    for (const auto& kept : m_pieces)
        whole.append(kept);
    m_pieces.clear();
    m_pieces.shrink_to_fit();
    deliver(whole);
}

}
