#pragma once

#include "shell/shell.h"

namespace kelvor::win32 {

// Shows the system's dialog for one existing file, or for one folder, with every option at its default and
// no owner window, on a thread of its own; `done` runs once on that thread when the dialog closes.
void show_pick_dialog(bool folder, PickCallback done);

}
