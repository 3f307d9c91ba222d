#pragma once

#include "platform/socket.h"
#include "server/connection_times.h"
#include "server/server_shared.h"
#include "util/result.h"

namespace kelvor {

// Reads one request from the connection, writes its one answer and closes the connection, on every path.
// Gives the error of a read or write that failed; the caller has nothing to do with it.
[[nodiscard]] Result<void> serve_connection(ServerShared& state, platform::Socket stream, ConnectionTimes times);

}
