/*
 * Keeps a sliding window of recent takes and refuses once it is full.
 */
#include "desktops/win32/reload_budget.h"

namespace kelvor::win32 {

ReloadBudget::ReloadBudget(std::size_t most, Clock::duration span)
    : m_most(most)
    , m_span(span)
{
}

bool ReloadBudget::take(Clock::time_point now)
{
    // A take exactly one span old counts as expired.
    while (!m_taken.empty() && now - m_taken.front() >= m_span)
        m_taken.pop_front();
    if (m_taken.size() >= m_most)
        return false;
    m_taken.push_back(now);
    return true;
}

}
