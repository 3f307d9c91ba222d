#pragma once

#include "platform/socket.h"
#include "server/connection_places.h"
#include "server/connection_times.h"
#include "server/server_shared.h"
#include "util/result.h"

namespace kelvor {

// Reads one request from the connection, writes its one answer and closes the connection, on every path.
// The connection's place is given back before the close, and a signed request that is accepted is noted
// with it. Gives the error of a read or write that failed; the caller has nothing to do with it.
[[nodiscard]] Result<void> serve_connection(
    ServerShared& state, platform::Socket stream, ConnectionPlace place, ConnectionTimes times);

}
