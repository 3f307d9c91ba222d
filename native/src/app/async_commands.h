#pragma once

#include "platform/keyboard.h"
#include "platform/serial_jobs.h"
#include "shell/shell.h"
#include "util/result.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace kelvor {

// The commands whose work would hold the event loop: each starts its work and returns at once, and the
// work answers `reply` exactly once when it is done, from whichever thread it ends on.

// Answers `reply` with null when the work it is handed succeeded, else with the work's error.
std::function<void(Result<void>)> answer_null_or_error(CommandReply reply);

// How long a tested action waits: time for the user to move to the window that should get the keys.
inline constexpr std::chrono::milliseconds test_action_delay { 3000 };

// Runs an action `delay` from now on a pool thread, which holds `keyboard` until the action has ended;
// answers null, or the action's message.
void start_test_action(std::shared_ptr<platform::Keyboard> keyboard, CommandReply reply, std::string kind,
    std::string value, std::chrono::milliseconds delay = test_action_delay);
// Reads the deck file on `deck_file`, after the saves before it; answers its text, or null when there is none.
void start_load(platform::SerialJobs& deck_file, CommandReply reply);
// Asks the user for one file; answers its path, or null when the user cancels.
void start_pick_file(Shell& shell, CommandReply reply);
// Asks the user for one folder; answers its path, or null when the user cancels.
void start_pick_folder(Shell& shell, CommandReply reply);
// Fetches a web address on a pool thread; answers the body's bytes.
void start_download(CommandReply reply, std::string url);
// Looks up the system's icon of a file on a pool thread; answers [width,height,[byte,...]].
void start_file_icon(CommandReply reply, std::string path);

}
