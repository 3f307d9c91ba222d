#pragma once

#include "platform/socket.h"
#include "server/byte_source.h"

namespace kelvor {

// Reads from a connection on the steady clock. Owns the connection's reading handle.
class SocketByteSource final : public ByteSource {
public:
    explicit SocketByteSource(platform::Socket socket)
        : m_socket(std::move(socket))
    {
    }

    [[nodiscard]] Result<std::optional<std::size_t>> read_some(
        std::span<std::byte> into, std::chrono::nanoseconds timeout) override
    {
        return platform::receive_some(m_socket, into, timeout);
    }
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }

    // Closes the reading handle now.
    void close() { m_socket.close(); }

private:
    platform::Socket m_socket;
};

}
