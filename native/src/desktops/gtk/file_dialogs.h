#pragma once

#include "shell/shell.h"

namespace kelvor::gtk {

// Shows the system's dialog for choosing one existing file, or one folder, with every option at its
// default and no owner window, and returns at once; `done` runs on the main thread when it closes.
// Main thread.
void show_pick_dialog(bool folder, PickCallback done);

}
