#include "platform/socket.h"

#include "platform/linux/accept_shortage.h"
#include "platform/linux/file_descriptor.h"
#include "platform/poll_milliseconds.h"
#include "platform/system_error.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace kelvor::platform {
namespace {

int fd_of(const Socket& socket)
{
    return static_cast<int>(socket.handle());
}

sockaddr_in to_sockaddr(Ipv4Address address, std::uint16_t port)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    std::uint32_t host_order = 0;
    for (auto byte : address.bytes)
        host_order = (host_order << 8) | byte;
    result.sin_addr.s_addr = htonl(host_order);
    return result;
}

Ipv4Address from_sockaddr(const sockaddr_in& address)
{
    const std::uint32_t host_order = ntohl(address.sin_addr.s_addr);
    return { { static_cast<std::uint8_t>(host_order >> 24), static_cast<std::uint8_t>(host_order >> 16),
        static_cast<std::uint8_t>(host_order >> 8), static_cast<std::uint8_t>(host_order) } };
}

Result<sockaddr_in> local_sockaddr(const Socket& socket)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (getsockname(fd_of(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fail(last_system_error_text("getsockname"));
    if (address.sin_family != AF_INET)
        return fail("getsockname: not an IPv4 socket");
    return address;
}

Result<void> set_timeout(const Socket& socket, int option, std::chrono::milliseconds timeout, const char* name)
{
    timeval value {};
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (setsockopt(fd_of(socket), SOL_SOCKET, option, &value, sizeof value) != 0)
        return fail(last_system_error_text(name));
    return {};
}

}

void Socket::close()
{
    // A socket is a file descriptor: its owner closes it, once, when it goes out of scope here.
    FileDescriptor { static_cast<int>(std::exchange(m_handle, -1)) };
}

Result<Socket> listen_tcp(Ipv4Address address, std::uint16_t port, int backlog)
{
    const std::string where = ipv4_text(address) + ":" + std::to_string(port);
    Socket socket { ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) };
    if (!socket.valid())
        return fail(last_system_error_text("socket"));
    // Without address reuse, a restart could not bind its port while old connections sit in TIME_WAIT.
    const int on = 1;
    if (setsockopt(fd_of(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return fail(last_system_error_text("setsockopt SO_REUSEADDR"));
    const sockaddr_in bound = to_sockaddr(address, port);
    if (bind(fd_of(socket), reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0)
        return fail(last_system_error_text("bind", where));
    if (listen(fd_of(socket), backlog) != 0)
        return fail(last_system_error_text("listen", where));
    return socket;
}

tl::expected<Socket, AcceptFailure> accept_connection(const Socket& listener)
{
    const int fd = retry_on_interrupt([&] { return accept4(fd_of(listener), nullptr, nullptr, SOCK_CLOEXEC); });
    if (fd < 0) {
        const bool shortage = is_accept_shortage(errno);
        return tl::make_unexpected(AcceptFailure { last_system_error_text("accept"), shortage });
    }
    return Socket { fd };
}

Result<Socket> connect_tcp(Ipv4Address address, std::uint16_t port)
{
    Socket socket { ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) };
    if (!socket.valid())
        return fail(last_system_error_text("socket"));
    const sockaddr_in target = to_sockaddr(address, port);
    // A connect interrupted by a signal goes on in the background; waiting for it again is not worth
    // the code for the callers of this, which run without signal handlers.
    if (connect(fd_of(socket), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        return fail(last_system_error_text("connect"));
    return socket;
}

Result<Ipv4Address> peer_ipv4(const Socket& socket)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (getpeername(fd_of(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return fail(last_system_error_text("getpeername"));
    if (address.sin_family != AF_INET)
        return fail("getpeername: not an IPv4 peer");
    return from_sockaddr(address);
}

Result<std::uint16_t> local_port(const Socket& socket)
{
    TRY_ASSIGN(address, local_sockaddr(socket));
    return ntohs(address.sin_port);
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
    const int fd = fcntl(fd_of(socket), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return fail(last_system_error_text("fcntl F_DUPFD_CLOEXEC"));
    return Socket { fd };
}

Result<std::optional<std::size_t>> receive_some(
    const Socket& socket, std::span<std::byte> into, std::chrono::nanoseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // 1. Wait until a byte or the end of the stream is there, at most until the time-out.
        pollfd waiting { fd_of(socket), POLLIN, 0 };
        const int ready = poll(&waiting, 1, poll_milliseconds(until - std::chrono::steady_clock::now()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return fail(last_system_error_text("poll"));
        if (ready == 0)
            return std::optional<std::size_t> {};
        // 2. Take what is there without blocking: readiness can be withdrawn before the read.
        const ssize_t count
            = retry_on_interrupt([&] { return recv(fd_of(socket), into.data(), into.size(), MSG_DONTWAIT); });
        if (count >= 0)
            return std::optional<std::size_t> { static_cast<std::size_t>(count) };
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return fail(last_system_error_text("recv"));
        if (std::chrono::steady_clock::now() >= until)
            return std::optional<std::size_t> {};
    }
}

Result<void> send_all(const Socket& socket, std::span<const std::span<const std::byte>> pieces)
{
    std::vector<iovec> left;
    for (const auto piece : pieces) {
        if (!piece.empty())
            left.push_back({ const_cast<std::byte*>(piece.data()), piece.size() });
    }
    std::size_t next = 0;
    while (next < left.size()) {
        msghdr message {};
        message.msg_iov = &left[next];
        message.msg_iovlen = left.size() - next;
        // Without MSG_NOSIGNAL a peer that has gone away would end the whole process with SIGPIPE.
        const ssize_t sent = retry_on_interrupt([&] { return sendmsg(fd_of(socket), &message, MSG_NOSIGNAL); });
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return fail("send: timed out");
        if (sent < 0)
            return fail(last_system_error_text("send"));
        // Skip the pieces that went out whole, then the part of the next one that did.
        auto done = static_cast<std::size_t>(sent);
        while (next < left.size() && done >= left[next].iov_len) {
            done -= left[next].iov_len;
            ++next;
        }
        if (next < left.size()) {
            left[next].iov_base = static_cast<std::byte*>(left[next].iov_base) + done;
            left[next].iov_len -= done;
        }
    }
    return {};
}

void shut_down_connection(std::intptr_t handle)
{
    // Nothing to do when it fails: the connection has ended already.
    (void)shutdown(static_cast<int>(handle), SHUT_RDWR);
}

Result<void> shutdown_sending(const Socket& socket)
{
    if (shutdown(fd_of(socket), SHUT_WR) != 0)
        return fail(last_system_error_text("shutdown"));
    return {};
}

Result<Ipv4Address> route_source_ipv4(Ipv4Address destination, std::uint16_t port)
{
    // 1. A UDP socket bound to any address and port 0.
    Socket socket { ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0) };
    if (!socket.valid())
        return fail(last_system_error_text("socket"));
    const sockaddr_in any = to_sockaddr({ { 0, 0, 0, 0 } }, 0);
    if (bind(fd_of(socket), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        return fail(last_system_error_text("bind", "0.0.0.0:0"));
    // 2. Connecting a UDP socket sends nothing; it only makes the system choose the route and so the
    // local address that traffic to the destination would leave from.
    const sockaddr_in target = to_sockaddr(destination, port);
    if (connect(fd_of(socket), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        return fail(last_system_error_text("connect"));
    // 3. That local address.
    TRY_ASSIGN(local, local_sockaddr(socket));
    return from_sockaddr(local);
}

}
