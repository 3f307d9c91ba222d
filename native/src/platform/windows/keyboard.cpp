#include "platform/keyboard.h"

namespace kelvor::platform {

struct Keyboard::State { };

Keyboard::Keyboard()
    : m_state(std::make_unique<State>())
{
}

Keyboard::~Keyboard() = default;

// SendInput comes with the Windows shell.
Result<void> Keyboard::deliver(std::span<const KeyEvent>)
{
    return fail("Keyboard input is not supported here yet");
}

}
