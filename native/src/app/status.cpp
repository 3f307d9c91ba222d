#include "app/status.h"

#include "server/lan_address.h"

#include <nlohmann/json.hpp>

namespace kelvor {

std::string pairing_link(platform::Ipv4Address address, std::uint16_t port, std::string_view key_hex)
{
    const auto& bytes = address.bytes;
    return "http://" + std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "."
        + std::to_string(bytes[3]) + ":" + std::to_string(port) + "/#" + std::string(key_hex);
}

StatusReply make_status(const App& app, std::optional<platform::Ipv4Address> address)
{
    StatusReply reply;
    reply.link_down = app.server->link_down();
    // A link that nothing answers any more is not drawn: the editor says why instead.
    if (address && app.port && !reply.link_down)
        reply.link = pairing_link(*address, *app.port, app.server->key_hex());
    reply.connected = app.server->phone_connected();
    reply.other_port = app.port && *app.port != preferred_server_port;
    return reply;
}

std::string status_json(const StatusReply& reply)
{
    // Built by hand: the page relies on this key order, which a JSON object type need not keep.
    std::string link = reply.link ? nlohmann::json(*reply.link).dump() : "null";
    // The reason holds a system's text, which need not be UTF-8; a stray byte must not make `status` throw.
    constexpr auto replace = nlohmann::json::error_handler_t::replace;
    std::string down
        = reply.link_down ? ",\"linkDown\":" + nlohmann::json(*reply.link_down).dump(-1, ' ', false, replace) : "";
    return "{\"link\":" + link + ",\"connected\":" + (reply.connected ? "true" : "false")
        + ",\"otherPort\":" + (reply.other_port ? "true" : "false") + down + "}";
}

std::string status_command(const App& app)
{
    // The address is looked up on every call: the computer may have moved to another network.
    return status_json(make_status(app, lan_ipv4()));
}

}
