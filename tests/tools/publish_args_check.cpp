// Reads bridge messages from standard input, one per line, as the editor page posts them, and reads each
// one's `publish` arguments with the program's own readers: the message parser and the command arguments
// taken in publish's order. Prints one line per message: "ok", or "error: " and the bridge's error text.
// Usage: publish_args_check < messages
#include "app/command_args.h"
#include "shell/bridge_protocol.h"

#include <iostream>
#include <string>

namespace {

kelvor::Result<void> read_publish_args(std::string_view line)
{
    auto message = kelvor::parse_bridge_message(line);
    if (!message)
        return kelvor::fail(message.error().text);
    kelvor::CommandArgs args { message->args, "publish" };
    TRY_ASSIGN(deck, args.take_string("deck"));
    TRY_ASSIGN(view, args.take_string("view"));
    TRY_ASSIGN(actions, args.take_runs("actions"));
    return {};
}

}

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        auto read = read_publish_args(line);
        std::cout << (read ? std::string("ok") : "error: " + read.error()) << '\n';
    }
    return 0;
}
