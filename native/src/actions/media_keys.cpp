/*
 * Looks up a control name in a fixed table by linear search and returns its key; a name outside
 * the table gives the unknown-control message.
 */
#include "actions/media_keys.h"

#include "actions/keyboard_messages.h"

#include <algorithm>

namespace kelvor {
namespace {

struct MediaControl {
    std::string_view name;
    std::uint16_t vk;
};

constexpr MediaControl media_controls[] = {
    { "play", 0xB3 },
    { "next", 0xB0 },
    { "previous", 0xB1 },
    { "mute", 0xAD },
    { "louder", 0xAF },
    { "quieter", 0xAE },
};

}

Result<ShortcutKey> media_key(std::string_view name)
{
    auto control = std::ranges::find(media_controls, name, &MediaControl::name);
    if (control == std::end(media_controls))
        return fail(std::string(unknown_control_message));
    // Every media key is sent as an extended key.
    return ShortcutKey { control->vk, 1 };
}

}
