#pragma once

#include <string>

namespace kelvor::stand_in {

// Runs one line from the test, on the UI thread: a command object, or an array of them run in the same
// turn (so that nothing of the host's runs between them). A command is {"do": name, ...}:
//   message {text}            the page posts the string `text`
//   message-not-string {json} the page posts a value that is not a string
//   resource {uri}            the page asks for `uri`; the answer is recorded
//   navigate {uri}            the page goes to `uri`
//   frame-navigate {uri}      a frame of the page goes to `uri`
//   new-window {uri}          the page asks for a window
//   process-failed {kind}     a process of the runtime failed (COREWEBVIEW2_PROCESS_FAILED_KIND)
//   key {key, control}        a key the page is about to take (a virtual key; with Ctrl held or not)
//   move-window {dx, dy}      the host's window moves by that many pixels
//   dpi-changed {dpi, left, top, width, height}
//                             the system tells the host's window that it is now on a monitor of `dpi` dots per
//                             inch, and suggests that frame for it there
//   show-window {how}         "minimize" or "restore" the host's window
//   close-window              the title bar's close button
//   state                     records the host's window (its frame, client area, scale and icons' sides)
//                             and the view as they are
//   ping {tag}                records "pong" with the tag: all earlier commands have run
//   exit                      ends the process with 0
void run_command_line(const std::string& line);

}
