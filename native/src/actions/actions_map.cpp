/*
 * Builds a map from runs without the lock, swaps it in whole under the lock, and copies single
 * entries out under it.
 */
#include "actions/actions_map.h"

namespace kelvor {

ActionsMap::Entries ActionsMap::entries_for(std::vector<Run> runs)
{
    Entries entries;
    entries.reserve(runs.size());
    for (auto& run : runs) {
        auto id = run.id;
        // The id is copied first, since run is moved next; insert_or_assign lets a later duplicate
        // id win.
        entries.insert_or_assign(std::move(id), std::move(run));
    }
    return entries;
}

void ActionsMap::replace(Entries entries)
{
    {
        std::lock_guard guard { m_lock };
        m_entries.swap(entries);
    }
    // `entries` now holds the old map; it is freed here, outside the lock.
}

std::optional<Run> ActionsMap::find(const std::string& id) const
{
    std::lock_guard guard { m_lock };
    auto found = m_entries.find(id);
    if (found == m_entries.end())
        return std::nullopt;
    return found->second;
}

}
