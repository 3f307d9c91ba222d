/*
 * Refuses an empty batch before the keyboard is reached; otherwise hands all events over at once.
 */
#include "actions/send_key_events.h"

#include "actions/keyboard_messages.h"

namespace kelvor {

Result<void> send_key_events(platform::Keyboard& keyboard, std::span<const KeyEvent> events)
{
    if (events.empty())
        return fail(std::string(nothing_to_type_message));
    return keyboard.deliver(events);
}

}
