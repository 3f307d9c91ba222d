#include "app/commands.h"

#include "app/app.h"
#include "app/async_commands.h"
#include "app/command_args.h"
#include "app/load.h"
#include "app/pairing.h"
#include "app/publish.h"
#include "app/start_at_login.h"
#include "app/status.h"
#include "app/website.h"
#include "platform/path_text.h"
#include "storage/unreadable_deck.h"
#include "util/json_string.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

namespace kelvor {

namespace {

// Each command takes its parameters in a fixed order, the shell's first, then the message arguments;
// the first that cannot be taken answers the call and the command's work does not start.

void answer(CommandReply& reply, const Result<void>& result)
{
    if (!result)
        return reply.reject(result.error());
    reply.resolve_json("null");
}

// The registered application state. The setup hook registers it before any window exists, so a
// page can never call without it; should a shell call early all the same, the call fails cleanly.
Result<std::shared_ptr<App>> take_state(const Shell& shell)
{
    auto app = shell.state<App>();
    if (!app)
        return fail("the application state is not set up");
    return app;
}

void load(Shell&, CommandCall& call)
{
    auto deck = load_deck();
    if (!deck)
        return call.reply.reject(deck.error());
    // The deck file can be large and was checked as UTF-8 when read, so it is quoted as it stands.
    call.reply.resolve_json(*deck ? json_string(**deck) : "null");
}

// Before the editor saves over a deck that it could not read, or had to repair, it keeps the file's
// bytes where no save replaces them; the answer is the copy's path, for the editor to name.
void keep_unreadable_deck(Shell&, CommandCall& call)
{
    auto kept = kelvor::keep_unreadable_deck(std::chrono::system_clock::now());
    if (!kept)
        return call.reply.reject(kept.error());
    // A path need not be UTF-8 on Linux; the page is told it with the bytes that are not replaced.
    call.reply.resolve_json(
        nlohmann::json(platform::utf8_from_path(*kept)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void status(Shell& shell, CommandCall& call)
{
    auto app = take_state(shell);
    if (!app)
        return call.reply.reject(app.error());
    call.reply.resolve_json(status_command(**app));
}

void publish(Shell& shell, CommandCall& call)
{
    auto published = [&]() -> Result<void> {
        TRY_ASSIGN(app, take_state(shell));
        CommandArgs args { call.args, call.name };
        TRY_ASSIGN(deck, args.take_string("deck"));
        TRY_ASSIGN(view, args.take_string("view"));
        TRY_ASSIGN(actions, args.take_runs("actions"));
        return kelvor::publish(*app, std::move(deck), std::move(view), std::move(actions));
    }();
    answer(call.reply, published);
}

void new_pairing(Shell& shell, CommandCall& call)
{
    auto app = take_state(shell);
    if (!app)
        return call.reply.reject(app.error());
    answer(call.reply, kelvor::new_pairing(**app));
}

void open_website(Shell&, CommandCall& call)
{
    answer(call.reply, kelvor::open_website());
}

void get_autostart(Shell&, CommandCall& call)
{
    auto enabled = start_at_login_enabled();
    if (!enabled)
        return call.reply.reject(enabled.error());
    call.reply.resolve_json(*enabled ? "true" : "false");
}

void set_autostart(Shell&, CommandCall& call)
{
    CommandArgs args { call.args, call.name };
    auto on = args.take_boolean("on");
    if (!on)
        return call.reply.reject(on.error());
    answer(call.reply, set_start_at_login(*on));
}

// The string argument `key`; when it cannot be taken, the call is answered with the argument error
// and nothing comes back.
std::optional<std::string> take_string_or_answer(CommandCall& call, CommandArgs& args, std::string_view key)
{
    auto value = args.take_string(key);
    if (!value) {
        call.reply.reject(value.error());
        return std::nullopt;
    }
    return std::move(*value);
}

void test_action(Shell& shell, CommandCall& call)
{
    auto app = take_state(shell);
    if (!app)
        return call.reply.reject(app.error());
    CommandArgs args { call.args, call.name };
    auto kind = take_string_or_answer(call, args, "kind");
    if (!kind)
        return;
    auto value = take_string_or_answer(call, args, "value");
    if (!value)
        return;
    start_test_action((*app)->keyboard, std::move(call.reply), std::move(*kind), std::move(*value));
}

void pick_file(Shell& shell, CommandCall& call)
{
    start_pick_file(shell, std::move(call.reply));
}

void pick_folder(Shell& shell, CommandCall& call)
{
    start_pick_folder(shell, std::move(call.reply));
}

void download(Shell&, CommandCall& call)
{
    CommandArgs args { call.args, call.name };
    if (auto url = take_string_or_answer(call, args, "url"))
        start_download(std::move(call.reply), std::move(*url));
}

void file_icon(Shell&, CommandCall& call)
{
    CommandArgs args { call.args, call.name };
    if (auto path = take_string_or_answer(call, args, "path"))
        start_file_icon(std::move(call.reply), std::move(*path));
}

struct Command {
    std::string_view name;
    void (*run)(Shell&, CommandCall&);
};

constexpr std::array commands {
    Command { "load", load },
    Command { "status", status },
    Command { "publish", publish },
    Command { "new_pairing", new_pairing },
    Command { "open_website", open_website },
    Command { "get_autostart", get_autostart },
    Command { "set_autostart", set_autostart },
    Command { "test_action", test_action },
    Command { "pick_file", pick_file },
    Command { "pick_folder", pick_folder },
    Command { "download", download },
    Command { "file_icon", file_icon },
    Command { "keep_unreadable_deck", keep_unreadable_deck },
};

}

bool handle_command(Shell& shell, CommandCall& call)
{
    for (const auto& command : commands) {
        if (command.name == call.name) {
            command.run(shell, call);
            return true;
        }
    }
    return false;
}

std::vector<std::string> command_names()
{
    std::vector<std::string> names;
    names.reserve(commands.size());
    for (const auto& command : commands)
        names.emplace_back(command.name);
    return names;
}

}
