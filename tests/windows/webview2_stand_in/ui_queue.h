#pragma once

#include <functional>

namespace kelvor::stand_in {

// Runs tasks on the UI thread, each in a turn of its own after the call that posts it has returned, as the
// runtime's completions and events reach the host through its message loop. Tasks posted before the queue
// starts wait for it.
void start_ui_queue();
// Any thread.
void post_to_ui(std::function<void()> task);

}
