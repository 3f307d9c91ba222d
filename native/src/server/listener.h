#pragma once

#include "platform/socket.h"
#include "server/connection_places.h"
#include "server/connection_times.h"
#include "server/server_shared.h"
#include "server/server_threads.h"
#include "util/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelvor {

// Connections the system may hold for the accept thread before it refuses more.
constexpr int listen_backlog = 128;

// Listens on 0.0.0.0 at `port`, or on a port the system chooses when that one cannot be bound, and starts
// the accept thread. Gives the port listened on. When the accept thread cannot start, the link is down
// (see ServerThreads) and the error is given.
[[nodiscard]] Result<std::uint16_t> start_server(std::shared_ptr<ServerShared> state, std::uint16_t port,
    ConnectionTimes times = {}, const ServerThreads& threads = {});

// The accept thread's body: admits loopback, private and link-local peers while `places` has a place for
// them, each on a thread of its own. Returns only when no thread can be started for a connection: the
// listener is then closed and the link is down.
void accept_loop(platform::Socket listener, std::shared_ptr<ServerShared> state,
    std::shared_ptr<ConnectionPlaces> places, ConnectionTimes times, const ServerThreads& threads);

// A connection thread's body: serves the one request; the connection's place is free before its close.
void connection_thread(
    std::shared_ptr<ServerShared> state, platform::Socket stream, ConnectionPlace place, ConnectionTimes times);

}
