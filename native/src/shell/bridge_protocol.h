#pragma once

#include "shell/shell.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvor {

// The message handler through which the page's script reaches the core.
inline constexpr std::string_view bridge_handler_name = "kelvor";

// One call as the page's script posts it: {"id":…,"name":…,"args":…}.
struct BridgeMessage {
    std::uint64_t id { 0 };
    std::string name;
    nlohmann::json args; // An empty object when the page gave none.
};

// Reads one posted message; the error says what is wrong with it.
[[nodiscard]] Result<BridgeMessage> parse_bridge_message(std::string_view text);

// The script that defines the page global `global_name` with `invoke` and posts to the message handler.
std::string bridge_user_script(std::string_view global_name);

// The script that settles call `id` on the page with `answer`.
std::string bridge_answer_script(std::uint64_t id, const CommandAnswer& answer);

}
