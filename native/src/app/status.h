#pragma once

#include "app/app.h"
#include "platform/socket.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvor {

// The port the phone server asks for first; another one means it fell back.
constexpr std::uint16_t preferred_server_port = 52627;

// The answer of `status`.
struct StatusReply {
    std::optional<std::string> link; // The pairing link; nothing without an address or a server.
    bool connected { false }; // A phone's signed request was accepted less than 6 s ago.
    bool other_port { false }; // The server listens on a port other than the preferred one.
    std::optional<std::string> link_down {}; // Why the server accepts no phone any more; then there is no link.
};

// "http://{address}:{port}/#{key_hex}": the key after "#" never leaves the phone that opens the link.
std::string pairing_link(platform::Ipv4Address address, std::uint16_t port, std::string_view key_hex);

// The status of `app` for a computer whose local network address is `address`.
StatusReply make_status(const App& app, std::optional<platform::Ipv4Address> address);

// The compact JSON form: {"link":…,"connected":…,"otherPort":…}, in that order, without white space;
// a link that is down adds "linkDown" with its reason last, so the reply keeps its form while the link is up.
std::string status_json(const StatusReply& reply);

// The `status` command: the status of `app` with the address found now. Never fails.
std::string status_command(const App& app);

}
