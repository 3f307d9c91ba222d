#pragma once

#include "platform/keyboard.h"

#include <functional>

namespace kelvor::platform {

// Sets what runs at each pause inside an action on `keyboard`, on the thread that types, once the server
// has handled every event sent before the pause and before the pause's wait. Empty in the program; tests
// set it to act at a known point in the middle of typing, such as ending the X server there. An empty
// function clears it.
void set_key_pause_hook(Keyboard& keyboard, std::function<void()> hook);

}
