#pragma once

#include "util/result.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace kelvor::platform {

// An IPv4 address, its four bytes in the order they are written (127.0.0.1 is { 127, 0, 0, 1 }).
struct Ipv4Address {
    std::array<std::uint8_t, 4> bytes {};
    bool operator==(const Ipv4Address&) const = default;
};

// The address as it is written: "127.0.0.1".
inline std::string ipv4_text(Ipv4Address address)
{
    const auto& bytes = address.bytes;
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "."
        + std::to_string(bytes[3]);
}

// Owns one OS socket; move-only; closes it when destroyed. The handle is an integer so that this header
// needs no OS header.
class Socket {
public:
    Socket() = default;
    explicit Socket(std::intptr_t handle)
        : m_handle(handle)
    {
    }
    Socket(Socket&& other) noexcept
        : m_handle(std::exchange(other.m_handle, -1))
    {
    }
    Socket& operator=(Socket&& other) noexcept
    {
        if (this != &other) {
            close();
            m_handle = std::exchange(other.m_handle, -1);
        }
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { close(); }

    // True while this owns an open socket.
    bool valid() const { return m_handle >= 0; }
    std::intptr_t handle() const { return m_handle; }
    // Closes the socket now; the owner is empty afterwards. Each platform closes its own kind of handle.
    void close();

private:
    std::intptr_t m_handle { -1 };
};

// A TCP socket listening on `address` at `port` (0 lets the system choose), with address reuse on.
[[nodiscard]] Result<Socket> listen_tcp(Ipv4Address address, std::uint16_t port, int backlog);
// A TCP socket listening on every address (0.0.0.0) at `port`, as above.
[[nodiscard]] inline Result<Socket> listen_tcp(std::uint16_t port, int backlog)
{
    return listen_tcp(Ipv4Address {}, port, backlog);
}
// Why `accept_connection` gave no connection.
struct AcceptFailure {
    std::string text;
    // The system had no descriptor, buffer or memory for the connection, which stays queued.
    bool is_shortage { false };
};
// How long every accept loop of the program waits after a shortage before it asks again: at once, it would
// only fail again, and keep a core busy until something else freed what was short.
constexpr std::chrono::milliseconds accept_shortage_pause { 50 };
// The next connection of a listening socket, blocking until one arrives.
[[nodiscard]] tl::expected<Socket, AcceptFailure> accept_connection(const Socket& listener);
// A TCP connection to `address` at `port`, blocking until it is made.
[[nodiscard]] Result<Socket> connect_tcp(Ipv4Address address, std::uint16_t port);
// The IPv4 address of the other end of a connection.
[[nodiscard]] Result<Ipv4Address> peer_ipv4(const Socket& socket);
// The port that the socket is bound to on this side.
[[nodiscard]] Result<std::uint16_t> local_port(const Socket& socket);
// Sets how long one blocking receive may wait without progress before it fails.
[[nodiscard]] Result<void> set_receive_timeout(const Socket& socket, std::chrono::milliseconds timeout);
// Sets how long one blocking send may wait without progress before it fails.
[[nodiscard]] Result<void> set_send_timeout(const Socket& socket, std::chrono::milliseconds timeout);
// A second owner of the same connection, closed independently of the first.
[[nodiscard]] Result<Socket> duplicate(const Socket& socket);
// Receives at most `into.size()` bytes, waiting at most `timeout` for the first of them. Gives the count
// (0 once the peer has ended its sending), or nothing when the time-out ran out first.
[[nodiscard]] Result<std::optional<std::size_t>> receive_some(
    const Socket& socket, std::span<std::byte> into, std::chrono::nanoseconds timeout);
// Sends every byte of each piece in turn, gathered into as few system calls as the system allows.
[[nodiscard]] Result<void> send_all(const Socket& socket, std::span<const std::span<const std::byte>> pieces);
// Sends every byte of `first` and then of `second`, as few pieces as the system allows.
[[nodiscard]] inline Result<void> send_all(
    const Socket& socket, std::span<const std::byte> first, std::span<const std::byte> second = {})
{
    const std::span<const std::byte> pieces[] { first, second };
    return send_all(socket, pieces);
}
// Ends both directions of a connection that another thread owns and may be waiting on, which wakes that
// wait. `handle` is the owner's `handle()`, which the owner keeps open until this has returned.
void shut_down_connection(std::intptr_t handle);
// Ends this side's sending; the peer reads the end of the stream once it has read what was sent.
[[nodiscard]] Result<void> shutdown_sending(const Socket& socket);
// The local IPv4 address that the system would send from to reach `destination`. Nothing is sent.
[[nodiscard]] Result<Ipv4Address> route_source_ipv4(Ipv4Address destination, std::uint16_t port);

}
