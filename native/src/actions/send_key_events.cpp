#include "actions/send_key_events.h"

#include "actions/keyboard_messages.h"
#include "platform/keyboard.h"

namespace kelvor {

Result<void> send_key_events(std::span<const KeyEvent> events)
{
    if (events.empty())
        return fail(std::string(nothing_to_type_message));
    return platform::deliver_key_events(events);
}

}
