#include "platform/socket.h"

#include "platform/poll_milliseconds.h"
#include "platform/system_error.h"

#include <winsock2.h>
#include <algorithm>
#include <climits>
#include <string>
#include <vector>
#include <ws2tcpip.h>

namespace kelvor::platform {
namespace {

// Winsock must be started once per process before the first socket; it stays up until the process ends.
Result<void> start_winsock()
{
    static const int status = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (status != 0)
        return fail(system_error_text("WSAStartup", {}, status));
    return {};
}

// "{call} {subject}: {system error text}" of the last Winsock error, read right after the failing call.
tl::unexpected<std::string> fail_with_last_error(std::string_view call, std::string_view subject = {})
{
    return fail(system_error_text(call, subject, ::WSAGetLastError()));
}

SOCKET handle_of(const Socket& socket)
{
    return static_cast<SOCKET>(socket.handle());
}

// A socket that no child process inherits: a program started meanwhile would keep our port or
// connection open after we closed it.
Result<Socket> open_socket(int type, int protocol)
{
    TRY(start_winsock());
    const SOCKET socket
        = ::WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
        return fail_with_last_error("socket");
    return Socket { static_cast<std::intptr_t>(socket) };
}

sockaddr_in to_sockaddr(Ipv4Address address, std::uint16_t port)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_port = ::htons(port);
    std::uint32_t host_order = 0;
    for (auto byte : address.bytes)
        host_order = (host_order << 8) | byte;
    result.sin_addr.s_addr = ::htonl(host_order);
    return result;
}

Ipv4Address from_sockaddr(const sockaddr_in& address)
{
    const std::uint32_t host_order = ::ntohl(address.sin_addr.s_addr);
    return { { static_cast<std::uint8_t>(host_order >> 24), static_cast<std::uint8_t>(host_order >> 16),
        static_cast<std::uint8_t>(host_order >> 8), static_cast<std::uint8_t>(host_order) } };
}

Result<sockaddr_in> local_sockaddr(const Socket& socket)
{
    sockaddr_in address {};
    int length = sizeof address;
    if (::getsockname(handle_of(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fail_with_last_error("getsockname");
    if (address.sin_family != AF_INET)
        return fail("getsockname: not an IPv4 socket");
    return address;
}

// Winsock takes the time-out as a DWORD of milliseconds, not as a timeval; 0 means no time-out, as there.
Result<void> set_timeout(const Socket& socket, int option, std::chrono::milliseconds timeout, const char* name)
{
    const auto count = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, MAXDWORD);
    const DWORD value = static_cast<DWORD>(count);
    if (::setsockopt(handle_of(socket), SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value) != 0)
        return fail_with_last_error(name);
    return {};
}

}

void Socket::close()
{
    if (m_handle < 0)
        return;
    ::closesocket(static_cast<SOCKET>(m_handle));
    m_handle = -1;
}

Result<Socket> listen_tcp(Ipv4Address address, std::uint16_t port, int backlog)
{
    const std::string where = ipv4_text(address) + ":" + std::to_string(port);
    TRY_ASSIGN(socket, open_socket(SOCK_STREAM, IPPROTO_TCP));
    // Windows lets a second program bind a port under SO_REUSEADDR and take its connections; exclusive use
    // keeps the port ours while we listen.
    const BOOL on = TRUE;
    if (::setsockopt(handle_of(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on)
        != 0)
        return fail_with_last_error("setsockopt SO_EXCLUSIVEADDRUSE");
    const sockaddr_in bound = to_sockaddr(address, port);
    if (::bind(handle_of(socket), reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0)
        return fail_with_last_error("bind", where);
    if (::listen(handle_of(socket), backlog) != 0)
        return fail_with_last_error("listen", where);
    return socket;
}

tl::expected<Socket, AcceptFailure> accept_connection(const Socket& listener)
{
    const SOCKET socket = ::accept(handle_of(listener), nullptr, nullptr);
    if (socket == INVALID_SOCKET) {
        const int error = ::WSAGetLastError();
        const bool shortage = error == WSAEMFILE || error == WSAENOBUFS;
        return tl::make_unexpected(AcceptFailure { system_error_text("accept", {}, error), shortage });
    }
    return Socket { static_cast<std::intptr_t>(socket) };
}

Result<Socket> connect_tcp(Ipv4Address address, std::uint16_t port)
{
    TRY_ASSIGN(socket, open_socket(SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in target = to_sockaddr(address, port);
    if (::connect(handle_of(socket), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        return fail_with_last_error("connect");
    return socket;
}

Result<Ipv4Address> peer_ipv4(const Socket& socket)
{
    sockaddr_in address {};
    int length = sizeof address;
    if (::getpeername(handle_of(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fail_with_last_error("getpeername");
    if (address.sin_family != AF_INET)
        return fail("getpeername: not an IPv4 peer");
    return from_sockaddr(address);
}

Result<std::uint16_t> local_port(const Socket& socket)
{
    TRY_ASSIGN(address, local_sockaddr(socket));
    return ::ntohs(address.sin_port);
}

Result<void> set_receive_timeout(const Socket& socket, std::chrono::milliseconds timeout)
{
    return set_timeout(socket, SO_RCVTIMEO, timeout, "setsockopt SO_RCVTIMEO");
}

Result<void> set_send_timeout(const Socket& socket, std::chrono::milliseconds timeout)
{
    return set_timeout(socket, SO_SNDTIMEO, timeout, "setsockopt SO_SNDTIMEO");
}

Result<Socket> duplicate(const Socket& socket)
{
    WSAPROTOCOL_INFOW information {};
    if (::WSADuplicateSocketW(handle_of(socket), ::GetCurrentProcessId(), &information) != 0)
        return fail_with_last_error("WSADuplicateSocket");
    const SOCKET copy = ::WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &information, 0,
        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (copy == INVALID_SOCKET)
        return fail_with_last_error("WSASocket");
    return Socket { static_cast<std::intptr_t>(copy) };
}

Result<std::optional<std::size_t>> receive_some(
    const Socket& socket, std::span<std::byte> into, std::chrono::nanoseconds timeout)
{
    // 1. Wait until a byte or the end of the stream is there, at most until the time-out.
    WSAPOLLFD waiting { handle_of(socket), POLLRDNORM, 0 };
    const int ready = ::WSAPoll(&waiting, 1, poll_milliseconds(timeout));
    if (ready == SOCKET_ERROR)
        return fail_with_last_error("WSAPoll");
    if (ready == 0)
        return std::optional<std::size_t> {};
    // 2. Take what is there. A reset or a closed peer shows as readable too; recv then tells which.
    const auto size = static_cast<int>(std::min<std::size_t>(into.size(), INT_MAX));
    const int count = ::recv(handle_of(socket), reinterpret_cast<char*>(into.data()), size, 0);
    if (count == SOCKET_ERROR && ::WSAGetLastError() == WSAETIMEDOUT)
        return std::optional<std::size_t> {};
    if (count == SOCKET_ERROR)
        return fail_with_last_error("recv");
    return std::optional<std::size_t> { static_cast<std::size_t>(count) };
}

Result<void> send_all(const Socket& socket, std::span<const std::span<const std::byte>> pieces)
{
    std::vector<WSABUF> left;
    for (const auto piece : pieces) {
        // WSABUF counts in ULONG: a piece over 4 GiB goes out in several buffers.
        auto data = reinterpret_cast<char*>(const_cast<std::byte*>(piece.data()));
        for (std::size_t offset = 0; offset < piece.size();) {
            const auto length = static_cast<ULONG>(std::min<std::size_t>(piece.size() - offset, ULONG_MAX));
            left.push_back(WSABUF { length, data + offset });
            offset += length;
        }
    }
    std::size_t next = 0;
    while (next < left.size()) {
        DWORD sent = 0;
        const auto count = static_cast<DWORD>(left.size() - next);
        if (::WSASend(handle_of(socket), &left[next], count, &sent, 0, nullptr, nullptr) != 0) {
            if (::WSAGetLastError() == WSAETIMEDOUT)
                return fail("send: timed out");
            return fail_with_last_error("send");
        }
        // Skip the buffers that went out whole, then the part of the next one that did.
        auto done = static_cast<std::size_t>(sent);
        while (next < left.size() && done >= left[next].len) {
            done -= left[next].len;
            ++next;
        }
        if (next < left.size()) {
            left[next].buf += done;
            left[next].len -= static_cast<ULONG>(done);
        }
    }
    return {};
}

void shut_down_connection(std::intptr_t handle)
{
    // Nothing to do when it fails: the connection has ended already.
    (void)::shutdown(static_cast<SOCKET>(handle), SD_BOTH);
}

Result<void> shutdown_sending(const Socket& socket)
{
    if (::shutdown(handle_of(socket), SD_SEND) != 0)
        return fail_with_last_error("shutdown");
    return {};
}

Result<Ipv4Address> route_source_ipv4(Ipv4Address destination, std::uint16_t port)
{
    // 1. A UDP socket bound to any address and port 0.
    TRY_ASSIGN(socket, open_socket(SOCK_DGRAM, IPPROTO_UDP));
    const sockaddr_in any = to_sockaddr({ { 0, 0, 0, 0 } }, 0);
    if (::bind(handle_of(socket), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        return fail_with_last_error("bind 0.0.0.0:0");
    // 2. Connecting a UDP socket sends nothing; it only makes the system choose the route and so the
    // local address that traffic to the destination would leave from.
    const sockaddr_in target = to_sockaddr(destination, port);
    if (::connect(handle_of(socket), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        return fail_with_last_error("connect");
    // 3. That local address.
    TRY_ASSIGN(local, local_sockaddr(socket));
    return from_sockaddr(local);
}

}
