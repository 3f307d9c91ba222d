#include "server/listener.h"

#include "platform/thread.h"
#include "server/address_class.h"
#include "server/serve_connection.h"

#include <exception>

namespace kelvor {
namespace {

    // A connection thread runs a press's action to its end, so its stack is that of an ordinary program
    // thread elsewhere. Far smaller than the system's default of 8 MiB, so that the stacks of finished
    // threads are kept for reuse instead of being unmapped and mapped again for every connection.
    constexpr std::size_t thread_stack_bytes = 1024 * 1024;

}

Result<std::uint16_t> start_server(std::shared_ptr<ServerShared> state, std::uint16_t port, ConnectionTimes times)
{
    // 1. The port asked for, else any free port: a phone can pair with whatever port the link names.
    auto listener = platform::listen_tcp(port, listen_backlog);
    if (!listener)
        listener = platform::listen_tcp(0, listen_backlog);
    if (!listener)
        return fail(listener.error());
    // 2. The port actually bound.
    TRY_ASSIGN(bound, platform::local_port(*listener));
    // 3. The accept thread runs for the rest of the process.
    auto accept = [listener = std::move(*listener), state = std::move(state), times]() mutable {
        accept_loop(std::move(listener), std::move(state), times);
    };
    // Without its accept thread the program would show a pairing link that nothing answers.
    if (!platform::start_detached_thread(std::move(accept), thread_stack_bytes))
        std::terminate();
    return bound;
}

void accept_loop(platform::Socket listener, std::shared_ptr<ServerShared> state, ConnectionTimes times)
{
    for (;;) {
        // 1. The next connection; a failed accept is skipped.
        auto stream = platform::accept_connection(listener);
        if (!stream)
            continue;
        // 2. Only peers on this computer or its local network are served; others get no byte at all.
        const auto peer = platform::peer_ipv4(*stream);
        if (!peer || !is_served_peer(*peer))
            continue;
        // 3. The limit: only this thread raises the count, so no other admission can overtake the test.
        if (state->active_connections.fetch_add(1) >= connection_limit) {
            state->active_connections.fetch_sub(1);
            continue;
        }
        // 4. A thread of its own, holding its own handle to the state.
        auto serve = [state, stream = std::move(*stream), times]() mutable {
            connection_thread(std::move(state), std::move(stream), times);
        };
        if (!platform::start_detached_thread(std::move(serve), thread_stack_bytes)) {
            // FIXME: Leave a crash record once the program has its fatal-error routine. The system has no
            // thread left for the connection; stop accepting instead of admitting what cannot be served.
            state->active_connections.fetch_sub(1);
            return;
        }
    }
}

void connection_thread(std::shared_ptr<ServerShared> state, platform::Socket stream, ConnectionTimes times)
{
    // A failed read or write concerns no one but that peer; it is dropped unreported.
    (void)serve_connection(*state, std::move(stream), times);
    state->active_connections.fetch_sub(1);
}

}
