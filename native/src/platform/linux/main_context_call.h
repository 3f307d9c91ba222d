#pragma once

#include <functional>

namespace kelvor::platform {

// Runs `work` on the thread that owns GLib's default main context, and returns once it has run. While the
// desktop's main loop runs, that is the main thread, the one thread on which GTK may be used: the work
// waits there between the loop's events. While no loop holds the context (before the loop starts, after it
// ends, and in programs without one), the caller takes the context for the time of the work, so that works
// still run one at a time. An exception from `work` reaches the caller.
void call_on_main_context(const std::function<void()>& work);

}
