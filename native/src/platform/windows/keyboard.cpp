#include "platform/keyboard.h"

namespace kelvor::platform {

// SendInput comes with the Windows shell.
Result<void> deliver_key_events(std::span<const KeyEvent>)
{
    return fail("Keyboard input is not supported here yet");
}

}
