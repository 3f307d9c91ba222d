#pragma once

#include "shell/file_pick.h"

namespace kelvor::gtk {

// Shows the system's dialog for choosing `kind`: one existing file, or one folder, with every option at its
// default and no owner window, and returns at once; `done` runs on the main thread when it closes.
// Main thread.
void show_pick_dialog(PickKind kind, PickCallback done);

}
