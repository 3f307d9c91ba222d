#pragma once

#include "server/request_head.h"
#include "server/server_shared.h"

#include <cstddef>
#include <span>

namespace kelvor {

// True when the request carries a valid signature under the pairing key, a time within 20000 ms of the
// server clock and a nonce not seen before; only then are the nonce and the last contact recorded.
bool check_signed_request(ServerShared& state, const RequestHead& head, std::span<const std::byte> body);

}
