#pragma once

#include "platform/socket.h"
#include "util/result.h"

#include <cstdint>

namespace kelvor {

// A TCP socket listening on 127.0.0.1 only, at `port` (0: a free port the system chooses), so that no
// other computer can reach what it serves.
[[nodiscard]] Result<platform::Socket> listen_loopback(std::uint16_t port);

}
