#pragma once

#include "shell/command_call.h"
#include "shell/command_reply.h"
#include "shell/window_handle.h"

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

// One call as the page's script posts it: {"id":…,"name":…,"args":…}.
struct BridgeMessage {
    std::uint64_t id { 0 };
    std::string name;
    nlohmann::json args; // An empty object when the page gave none.
};

// Why a posted message is no call the bridge can deliver. `id` is the call's number when it was read before
// the fault, so that the page's call still gets its one answer; `text` is that answer's error text.
struct BridgeMessageFault {
    std::optional<std::uint64_t> id;
    std::string text;
};

// Reads one posted message in a single pass; its texts are moved into the call, never copied. Arguments
// that cannot be read (a lone UTF-16 surrogate escaped in a string, bytes that are not UTF-8) fail the
// message with the argument error of their key when the command's name was read before them.
[[nodiscard]] tl::expected<BridgeMessage, BridgeMessageFault> parse_bridge_message(std::string_view text);

// Reads one message that the page of `window`, at `page_address`, posted to the bridge, as the call it
// makes. Every call gets one answer: `send_answer` is handed the scripts that settle it on the page
// (`bridge_answer_scripts`), once, on the answering thread (any thread). A message that cannot be read is
// answered with its fault here and makes no call.
std::optional<CommandCall> read_bridge_call(std::string_view text, WindowHandle window, std::string page_address,
    std::function<void(std::vector<std::string> scripts)> send_answer);

// The script that defines the page global `global_name` with `invoke`. `channel` is the shell's script
// expression for the page's message channel to the core: an object whose `postMessage(text)` hands one
// call to the shell.
std::string bridge_user_script(std::string_view global_name, std::string_view channel);

// The script that settles call `id` on the page with `answer`.
std::string bridge_answer_script(std::uint64_t id, const CommandAnswer& answer);

// The most bytes of an answer's text that one script carries, give or take a character: each script is one
// piece of work for the window's loop, and a deck's answer is tens of megabytes.
inline constexpr std::size_t answer_piece_bytes = 1 << 20;

// The scripts that settle call `id` on the page with `answer`, to be run in order: a longer text goes in
// pieces, each but the last handed to the page's `__kelvorAnswerPiece`, and the last settles the call with
// the text joined. Otherwise the one script of `bridge_answer_script`.
std::vector<std::string> bridge_answer_scripts(std::uint64_t id, const CommandAnswer& answer);

}
