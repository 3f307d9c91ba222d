#pragma once

#include "actions/run_record.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelvor {

// The actions by button id, as `publish` stores them and presses read them, behind one lock. Shared by
// the application state and the press callback; the lock is held only to copy one entry or to swap the
// whole map, never while an action runs or a file is touched.
class ActionsMap {
public:
    using Entries = std::unordered_map<std::string, Run>;

    // The map for a list of actions, each under a copy of its id; of two with one id the later wins.
    // Built without the lock, so that a press never waits for it.
    static Entries entries_for(std::vector<Run> runs);

    // Puts `entries` in place of the whole map. The old entries are released after the lock.
    void replace(Entries entries);

    // A copy of the action of `id` (compared byte for byte), or nothing when there is none.
    std::optional<Run> find(const std::string& id) const;

private:
    mutable std::mutex m_lock;
    Entries m_entries;
};

}
