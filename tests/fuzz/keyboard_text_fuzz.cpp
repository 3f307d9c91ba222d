// Feeds arbitrary bytes as a shortcut text and as a text to type.
//
// Checks what must hold for every input: a shortcut that reads has one key per "+"-separated part and at
// most five of them, and a refused one says why in one of the three sentences; typed text becomes
// balanced press and release events whose surrogates come in pairs, which the X sender reads back into
// one stroke per character.
#include "actions/key_events.h"
#include "actions/shortcut.h"
#include "platform/linux/x_key_strokes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace kelvor;

void check_shortcut(std::string_view text)
{
    auto keys = parse_shortcut(text);
    if (keys) {
        auto parts = static_cast<std::size_t>(std::ranges::count(text, '+')) + 1;
        if (keys->size() != parts || keys->empty() || keys->size() > max_shortcut_keys)
            std::abort();
        return;
    }
    const auto& message = keys.error();
    bool is_unknown_key = message.starts_with("Unknown key: \"") && message.ends_with('"')
        && text.find(message.substr(14, message.size() - 15)) != std::string_view::npos;
    if (message != "No shortcut is set" && message != "A shortcut can have at most five keys" && !is_unknown_key)
        std::abort();
}

void check_typing(std::string_view text)
{
    auto events = text_key_events(text);
    std::size_t pairs = 0;
    if (events.size() % 2 != 0)
        std::abort();
    for (std::size_t index = 0; index < events.size(); index += 2) {
        const auto& down = events[index];
        const auto& up = events[index + 1];
        if ((down.flags & key_flag_key_up) || up.flags != (down.flags | key_flag_key_up) || up.vk != down.vk
            || up.scan != down.scan)
            std::abort();
        bool is_high = down.scan >= 0xD800 && down.scan <= 0xDBFF;
        bool next_is_low
            = index + 2 < events.size() && events[index + 2].scan >= 0xDC00 && events[index + 2].scan <= 0xDFFF;
        if (is_high && !next_is_low)
            std::abort();
        pairs += is_high;
    }
    auto strokes = platform::key_strokes_from_events(events);
    if (!strokes || strokes->size() != events.size() - 2 * pairs)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    check_shortcut(text);
    check_typing(text);
    return 0;
}
