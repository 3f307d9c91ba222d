#include "actions/run_action.h"

#include "actions/key_events.h"
#include "actions/media_keys.h"
#include "actions/send_key_events.h"
#include "actions/shortcut.h"
#include "actions/web_address.h"
#include "platform/opener.h"
#include "platform/path_text.h"

#include <array>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

namespace kelvor {

namespace {

constexpr std::string_view no_web_address_message = "No web address is set";
constexpr std::string_view not_web_address_message = "That is not a web address";
constexpr std::string_view not_found_message = "That file or folder was not found";
constexpr std::string_view does_nothing_message = "This button does nothing on the computer";

// Whether the system can read the attributes of what `value` names, following links. A relative path
// is read from the working folder. The value is UTF-8 on every system, so the path is made by the platform,
// which names the same item that the opener will open. A NUL byte would cut the name short for the system, so the check
// would be about another path than the one the opener gets.
bool names_existing_item(std::string_view value)
{
    if (value.empty() || value.find('\0') != std::string_view::npos)
        return false;
    std::error_code error;
    (void)std::filesystem::status(platform::path_from_utf8(value), error);
    return !error;
}

// The editor sends an address that it refuses as typed, so that a press can tell it from an empty one; no
// other text may reach the opener, which would take it for a file name or another program's scheme.
Result<void> open_web(platform::Keyboard&, const std::string& value)
{
    if (value.empty())
        return fail(std::string(no_web_address_message));
    if (!is_web_address(value))
        return fail(std::string(not_web_address_message));
    return platform::open_url(with_lower_case_scheme(value));
}

Result<void> open_item(platform::Keyboard&, const std::string& value)
{
    if (!names_existing_item(value))
        return fail(std::string(not_found_message));
    return platform::open_path(value);
}

Result<void> press_shortcut(platform::Keyboard& keyboard, const std::string& value)
{
    TRY_ASSIGN(keys, parse_shortcut(value));
    return send_key_events(keyboard, shortcut_key_events(keys));
}

Result<void> type_text(platform::Keyboard& keyboard, const std::string& value)
{
    return send_key_events(keyboard, text_key_events(value));
}

Result<void> press_media_key(platform::Keyboard& keyboard, const std::string& value)
{
    TRY_ASSIGN(key, media_key(value));
    return send_key_events(keyboard, shortcut_key_events(std::span(&key, 1)));
}

struct ActionKind {
    std::string_view kind;
    Result<void> (*run)(platform::Keyboard& keyboard, const std::string& value);
};

constexpr std::array action_kinds {
    ActionKind { "pc-web", open_web },
    ActionKind { "pc-open", open_item },
    ActionKind { "pc-keys", press_shortcut },
    ActionKind { "pc-text", type_text },
    ActionKind { "pc-media", press_media_key },
};

}

Result<void> run_action(platform::Keyboard& keyboard, const std::string& kind, const std::string& value)
{
    for (const auto& action : action_kinds) {
        if (action.kind == kind)
            return action.run(keyboard, value);
    }
    // Kinds that act on the phone ("page", for example) reach the computer only when a test asks.
    return fail(std::string(does_nothing_message));
}

}
