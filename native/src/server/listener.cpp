#include "server/listener.h"

#include "platform/thread.h"
#include "server/address_class.h"
#include "server/serve_connection.h"

#include <thread>

namespace kelvor {
namespace {

// A connection thread runs a press's action to its end, so its stack is that of an ordinary program
// thread elsewhere. Far smaller than the system's default of 8 MiB, so that the stacks of finished
// threads are kept for reuse instead of being unmapped and mapped again for every connection.
constexpr std::size_t thread_stack_bytes = 1024 * 1024;

// A server without its threads answers no phone: the state says so to `status`, and the program is told.
void take_link_down(ServerShared& state, const ServerThreads& threads, const std::string& reason)
{
    state.set_link_down(reason);
    threads.on_link_down(reason);
}

// A connection that the system has no descriptor or memory for stays queued, and asking for it again at
// once would only fail again, keeping a core busy. A place is freed for it, whose connection's descriptors
// go back to the system, and the loop waits a moment. Any other failure was that one connection's.
void wait_after_failed_accept(const platform::AcceptFailure& failure, ConnectionPlaces& places)
{
    if (!failure.is_shortage)
        return;
    places.free_one();
    std::this_thread::sleep_for(platform::accept_shortage_pause);
}

}

Result<std::uint16_t> start_server(
    std::shared_ptr<ServerShared> state, std::uint16_t port, ConnectionTimes times, const ServerThreads& threads)
{
    // 1. The port asked for, else any free port: a phone can pair with whatever port the link names.
    auto listener = platform::listen_tcp(port, listen_backlog);
    if (!listener)
        listener = platform::listen_tcp(0, listen_backlog);
    if (!listener)
        return fail(listener.error());
    // 2. The port actually bound.
    TRY_ASSIGN(bound, platform::local_port(*listener));
    // 3. The places count into the state's count of open connections, which keeps the state alive as long
    //    as they are, and they read its clock.
    auto places = std::make_shared<ConnectionPlaces>(
        std::shared_ptr<std::atomic<std::size_t>>(state, &state->active_connections),
        [shared = state.get()] { return shared->now(); });
    // 4. The accept thread runs for the rest of the process.
    auto accept = [listener = std::move(*listener), state, places = std::move(places), times, threads]() mutable {
        accept_loop(std::move(listener), std::move(state), std::move(places), times, threads);
    };
    if (auto started = platform::start_detached_thread(std::move(accept), thread_stack_bytes, threads.start);
        !started) {
        take_link_down(*state, threads, "the phone server could not start its thread: " + started.error());
        return fail(std::move(started).error());
    }
    return bound;
}

void accept_loop(platform::Socket listener, std::shared_ptr<ServerShared> state,
    std::shared_ptr<ConnectionPlaces> places, ConnectionTimes times, const ServerThreads& threads)
{
    for (;;) {
        // 1. The next connection; a failed accept is skipped.
        auto stream = platform::accept_connection(listener);
        if (!stream) {
            wait_after_failed_accept(stream.error(), *places);
            continue;
        }
        // 2. Only peers on this computer or its local network are served; others get no byte at all.
        const auto peer = platform::peer_ipv4(*stream);
        if (!peer || !is_served_peer(*peer))
            continue;
        // 3. A place of its own, which may be another's that is ended for it; without one it is closed
        //    unanswered.
        auto place = places->take(*peer, [handle = stream->handle()] { platform::shut_down_connection(handle); });
        if (!place)
            continue;
        // 4. A thread of its own, holding its own handle to the state and its place.
        auto serve = [state, stream = std::move(*stream), held = ConnectionPlace { places, *place }, times]() mutable {
            connection_thread(std::move(state), std::move(stream), std::move(held), times);
        };
        // 5. Without a thread for it the connection cannot be served, nor can the next ones: the listener
        //    closes on return, so phones meet a refused connection instead of one that hangs. The
        //    connection's place went back with the body that could not run.
        if (auto started = platform::start_detached_thread(std::move(serve), thread_stack_bytes, threads.start);
            !started) {
            take_link_down(*state, threads, "the phone server could not start a thread: " + started.error());
            return;
        }
    }
}

void connection_thread(
    std::shared_ptr<ServerShared> state, platform::Socket stream, ConnectionPlace place, ConnectionTimes times)
{
    // A failed read or write concerns no one but that peer; it is dropped unreported.
    (void)serve_connection(*state, std::move(stream), std::move(place), times);
}

}
