#pragma once

#include "platform/socket.h"

#include <optional>

namespace kelvor {

// This computer's private or link-local IPv4 address on the route to the local network, for the pairing
// link; nothing when that route leaves from another kind of address or cannot be found. Sends nothing.
std::optional<platform::Ipv4Address> lan_ipv4();

}
