#include "shell/test/loopback_listener.h"

#include "platform/system_error.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kelvor {

Result<platform::Socket> listen_loopback(std::uint16_t port)
{
    // SOCK_CLOEXEC keeps the descriptor from passing to programs this process starts.
    platform::Socket socket { ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) };
    if (!socket.valid())
        return fail("socket: " + platform::last_system_error_text());
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Port and address go in network byte order.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto handle = static_cast<int>(socket.handle());
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail("bind 127.0.0.1:" + std::to_string(port) + ": " + platform::last_system_error_text());
    // Up to 16 connections may wait to be accepted.
    if (::listen(handle, 16) != 0)
        return fail("listen: " + platform::last_system_error_text());
    return socket;
}

}
