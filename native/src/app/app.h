#pragma once

#include "actions/actions_map.h"
#include "platform/keyboard.h"
#include "platform/serial_jobs.h"
#include "server/server_shared.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace kelvor {

// The application's state, one per run: built and registered once by the setup hook, then handed to
// the commands by the shell's state registry. Only `backup_done` changes after registration; the rest
// changes behind the two shared handles, under their own locks.
struct App {
    std::shared_ptr<ServerShared> server; // Also held by the phone server's threads.
    std::shared_ptr<ActionsMap> actions; // Also held by the press callback.
    std::optional<std::uint16_t> port; // Where the phone server listens; nothing when it did not start.
    std::atomic<bool> backup_done { false }; // Whether this run's `publish` has made its backup step.
    std::shared_ptr<platform::Keyboard> keyboard; // Also held by the press callback, and by actions while they type.
    // The deck file's reads and writes, one after the other: `publish` writes there and `load` reads there, so
    // that a load after a save finds what was saved, and neither holds the event loop. Last, so that it is the
    // first to go and waits for the jobs in progress while the rest of the state is still there.
    platform::SerialJobs deck_file;
};

}
