#pragma once

#include "actions/run_record.h"
#include "app/app.h"
#include "util/result.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kelvor {

// The most bytes of deck text, and separately of view text, that `publish` takes.
constexpr std::size_t publish_size_limit = 20'971'520;

// The `publish` command, the editor's save: replaces the actions, hands the phone view to the server,
// backs up the deck file once per run and writes the new deck. The actions and the view stay replaced
// even when a later step fails; a failed backup is tried again by the next publish.
// The size check, the actions and the view take effect before this returns. The backup and the deck file
// are written on `app.deck_file`, after every earlier publish's, so that writing tens of megabytes never holds
// the caller's event loop; `done` gets the result there, or a refusal by size at once on this thread.
void publish(
    App& app, std::string deck, std::string view, std::vector<Run> actions, std::function<void(Result<void>)> done);

}
