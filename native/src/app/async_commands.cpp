#include "app/async_commands.h"

#include "actions/download.h"
#include "actions/file_icon.h"
#include "actions/run_action.h"
#include "app/blocking_pool.h"
#include "app/load.h"

#include <nlohmann/json.hpp>

#include <thread>

namespace kelvor {

namespace {

// A dialog's answer as the page receives it. The shell already gives display text, and the replacing
// writer keeps a stray byte from turning into a failure of the whole answer.
void answer_pick(CommandReply& reply, Result<std::optional<std::string>> chosen)
{
    if (!chosen)
        return reply.reject(std::move(chosen).error());
    if (!*chosen)
        return reply.resolve_json("null");
    reply.resolve_json(
        nlohmann::json(std::move(**chosen)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The dialog answers later through the shell; nothing here waits for it.
PickCallback pick_answerer(CommandReply reply)
{
    return [reply = std::move(reply)](
               Result<std::optional<std::string>> chosen) mutable { answer_pick(reply, std::move(chosen)); };
}

}

std::function<void(Result<void>)> answer_null_or_error(CommandReply reply)
{
    return [reply = std::move(reply)](Result<void> done) mutable {
        if (!done)
            return reply.reject(std::move(done).error());
        reply.resolve_json("null");
    };
}

void start_test_action(std::shared_ptr<platform::Keyboard> keyboard, CommandReply reply, std::string kind,
    std::string value, std::chrono::milliseconds delay)
{
    // The wait sleeps the job's own thread, so a second test started meanwhile runs after its own wait.
    auto work
        = [keyboard = std::move(keyboard), kind = std::move(kind), value = std::move(value), delay]() -> Result<void> {
        std::this_thread::sleep_for(delay);
        return run_action(*keyboard, kind, value);
    };
    run_blocking<void>("test_action_blocking", std::move(work), answer_null_or_error(std::move(reply)));
}

void start_load(platform::SerialJobs& deck_file, CommandReply reply)
{
    // The deck goes to the page as a string, without being quoted as JSON first: it can be large.
    deck_file.add([reply]() mutable {
        auto deck = load_deck();
        if (!deck)
            return reply.reject(std::move(deck).error());
        if (!*deck)
            return reply.resolve_json("null");
        reply.resolve_text(std::move(**deck));
    });
}

void start_pick_file(Shell& shell, CommandReply reply)
{
    shell.pick_file(pick_answerer(std::move(reply)));
}

void start_pick_folder(Shell& shell, CommandReply reply)
{
    shell.pick_folder(pick_answerer(std::move(reply)));
}

void start_download(CommandReply reply, std::string url)
{
    auto work = [url = std::move(url)] { return download_url(url); };
    auto done = [reply](Result<std::vector<std::byte>> body) mutable {
        if (!body)
            return reply.reject(std::move(body).error());
        reply.resolve_bytes(std::move(*body));
    };
    run_blocking<std::vector<std::byte>>("download_blocking", std::move(work), std::move(done));
}

void start_file_icon(CommandReply reply, std::string path)
{
    // The JSON text is made on the pool thread too: up to four characters for each of a million bytes.
    auto work = [path = std::move(path)]() -> Result<std::string> {
        TRY_ASSIGN(icon, file_icon_rgba(path));
        return file_icon_json(icon);
    };
    auto done = [reply](Result<std::string> json) mutable {
        if (!json)
            return reply.reject(std::move(json).error());
        reply.resolve_json(std::move(*json));
    };
    run_blocking<std::string>("file_icon_blocking", std::move(work), std::move(done));
}

}
