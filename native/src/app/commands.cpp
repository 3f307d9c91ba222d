#include "app/commands.h"

#include "actions/shortcut.h"
#include "app/app.h"
#include "app/async_commands.h"
#include "app/command_args.h"
#include "app/pairing.h"
#include "app/publish.h"
#include "app/start_at_login.h"
#include "app/status.h"
#include "app/website.h"
#include "platform/path_text.h"
#include "storage/unreadable_deck.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <string_view>

namespace kelvor {

namespace {

// Every command has one shape: it takes its parameters in a fixed order, the shell's first, then the
// message arguments, each with `TRY_ASSIGN`, then does its work and answers the call, or hands the reply
// to the work that answers it later. A failure on the way is returned: `handle_command` answers the call
// with it, so the first parameter that cannot be taken answers the call and the command's work does not
// start.

// The answer of a command whose work gives no value.
Result<void> answer_null(CommandCall& call)
{
    call.reply.resolve_json("null");
    return {};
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

Result<void> load(Shell& shell, CommandCall& call)
{
    TRY_ASSIGN(app, take_state(shell));
    start_load(app->deck_file, call.reply);
    return {};
}

// Before the editor saves over a deck that it could not read, or had to repair, it keeps the file's
// bytes where no save replaces them; the answer is the copy's path, for the editor to name.
Result<void> keep_unreadable_deck(Shell&, CommandCall& call)
{
    TRY_ASSIGN(kept, kelvor::keep_unreadable_deck(std::chrono::system_clock::now()));
    // A path need not be UTF-8 on Linux; the page is told it with the bytes that are not replaced.
    call.reply.resolve_json(
        nlohmann::json(platform::utf8_from_path(kept)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return {};
}

Result<void> status(Shell& shell, CommandCall& call)
{
    TRY_ASSIGN(app, take_state(shell));
    call.reply.resolve_json(status_command(*app));
    return {};
}

Result<void> publish(Shell& shell, CommandCall& call)
{
    TRY_ASSIGN(app, take_state(shell));
    CommandArgs args { call.args, call.name };
    TRY_ASSIGN(deck, args.take_string("deck"));
    TRY_ASSIGN(view, args.take_string("view"));
    TRY_ASSIGN(actions, args.take_runs("actions"));
    // The deck file is written after this returns; the call is answered once it is.
    kelvor::publish(*app, std::move(deck), std::move(view), std::move(actions), answer_null_or_error(call.reply));
    return {};
}

Result<void> new_pairing(Shell& shell, CommandCall& call)
{
    TRY_ASSIGN(app, take_state(shell));
    TRY(kelvor::new_pairing(*app));
    return answer_null(call);
}

Result<void> open_website(Shell&, CommandCall& call)
{
    TRY(kelvor::open_website());
    return answer_null(call);
}

Result<void> get_autostart(Shell&, CommandCall& call)
{
    TRY_ASSIGN(enabled, start_at_login_enabled());
    call.reply.resolve_json(enabled ? "true" : "false");
    return {};
}

Result<void> set_autostart(Shell&, CommandCall& call)
{
    CommandArgs args { call.args, call.name };
    TRY_ASSIGN(on, args.take_boolean("on"));
    TRY(set_start_at_login(on));
    return answer_null(call);
}

Result<void> test_action(Shell& shell, CommandCall& call)
{
    TRY_ASSIGN(app, take_state(shell));
    CommandArgs args { call.args, call.name };
    TRY_ASSIGN(kind, args.take_string("kind"));
    TRY_ASSIGN(value, args.take_string("value"));
    start_test_action(app->keyboard, std::move(call.reply), std::move(kind), std::move(value));
    return {};
}

// The editor marks a shortcut as it is typed with the very check that a press makes: the answer is null
// for a shortcut that can be pressed, else the text that a press of it would fail with.
Result<void> check_shortcut(Shell&, CommandCall& call)
{
    CommandArgs args { call.args, call.name };
    TRY_ASSIGN(value, args.take_string("value"));
    auto keys = parse_shortcut(value);
    call.reply.resolve_json(keys ? "null" : nlohmann::json(keys.error()).dump());
    return {};
}

Result<void> pick_file(Shell& shell, CommandCall& call)
{
    start_pick_file(shell, std::move(call.reply));
    return {};
}

Result<void> pick_folder(Shell& shell, CommandCall& call)
{
    start_pick_folder(shell, std::move(call.reply));
    return {};
}

Result<void> download(Shell&, CommandCall& call)
{
    CommandArgs args { call.args, call.name };
    TRY_ASSIGN(url, args.take_string("url"));
    start_download(std::move(call.reply), std::move(url));
    return {};
}

Result<void> file_icon(Shell&, CommandCall& call)
{
    CommandArgs args { call.args, call.name };
    TRY_ASSIGN(path, args.take_string("path"));
    start_file_icon(std::move(call.reply), std::move(path));
    return {};
}

struct Command {
    std::string_view name;
    Result<void> (*run)(Shell&, CommandCall&);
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
    Command { "check_shortcut", check_shortcut },
};

}

bool handle_command(Shell& shell, CommandCall& call)
{
    for (const auto& command : commands) {
        if (command.name == call.name) {
            // A command that fails has not answered: its reply is still the call's.
            if (auto done = command.run(shell, call); !done)
                call.reply.reject(std::move(done).error());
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
