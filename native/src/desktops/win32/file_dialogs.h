#pragma once

#include "shell/file_pick.h"

namespace kelvor::win32 {

// Shows the system's dialog for `kind`: one existing file, or one folder, with every option at its default and
// no owner window, on a thread of its own; `done` runs once on that thread when the dialog closes, or at once on
// the calling thread with the error when no thread can be started.
void show_pick_dialog(PickKind kind, PickCallback done);

}
