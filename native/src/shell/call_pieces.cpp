#include "shell/call_pieces.h"

#include <utility>

namespace kelvor {

void CallPieces::take(
    std::uint64_t generation, std::string_view message, const std::function<void(std::string_view)>& deliver)
{
    const bool piece = !message.empty() && (message.front() == more_pieces || message.front() == last_piece);
    if (!piece || generation != m_generation)
        m_joined = {};
    m_generation = generation;
    if (!piece)
        return deliver(message);
    m_joined.append(message.substr(1));
    if (message.front() == more_pieces)
        return;
    // The joined text is let go as soon as the call has it, rather than held until the next long call.
    const std::string whole = std::exchange(m_joined, {});
    deliver(whole);
}

}
