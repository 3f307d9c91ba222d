#pragma once

#include "server/http_response.h"
#include "server/request_head.h"
#include "server/server_shared.h"

#include <cstddef>
#include <functional>
#include <span>

namespace kelvor {

// The one answer to a request that was read whole: a page file, "/hello", the signed "/deck" and "/press",
// or 404. A press runs its action to the end before this returns. `on_signed_request` is called once a
// signed request has passed its check, before its work is done.
Response route_request(ServerShared& state, const RequestHead& head, std::span<const std::byte> body,
    const std::function<void()>& on_signed_request);

}
