/*
 * Hands a command a reply that fills one shared slot under its mutex and wakes waiters, so any
 * thread may answer while another polls or waits.
 */
#include "desktops/test/pending_answer.h"

namespace kelvor {

PendingAnswer::PendingAnswer()
    : m_slot(std::make_shared<Slot>())
{
}

CommandReply PendingAnswer::reply() const
{
    return CommandReply { [slot = m_slot](CommandAnswer answer) {
        {
            std::lock_guard guard { slot->lock };
            slot->answer = std::move(answer);
        }
        slot->given.notify_all();
    } };
}

std::optional<CommandAnswer> PendingAnswer::answer() const
{
    std::lock_guard guard { m_slot->lock };
    return m_slot->answer;
}

std::optional<CommandAnswer> PendingAnswer::wait_for(std::chrono::milliseconds timeout) const
{
    std::unique_lock guard { m_slot->lock };
    // The predicate covers spurious wake-ups and an answer given before the wait began.
    m_slot->given.wait_for(guard, timeout, [&] { return m_slot->answer.has_value(); });
    return m_slot->answer;
}

}
