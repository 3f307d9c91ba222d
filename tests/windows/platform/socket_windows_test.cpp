/*
 * Tests the TCP socket helpers over loopback. A listener on port 0 gets a free port, and a client
 * connects and is accepted. receive_some waits with a time limit and tells a timeout apart from
 * the end of the stream. A duplicated socket keeps the connection open after the original closes.
 * The tests also check that a listened port cannot be bound twice, that time-outs are stored as
 * milliseconds, and that the route source for loopback is loopback.
 */
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <thread>

namespace kelvor::platform {
namespace {

using namespace std::chrono_literals;

constexpr Ipv4Address loopback { { 127, 0, 0, 1 } };

std::span<const std::byte> bytes_of(std::string_view text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

// receive_some gives a failure, an empty optional when the 5-second wait ends, or zero at the end
// of the stream. Any of these ends the loop.
std::string receive_to_end(const Socket& socket)
{
    std::string received;
    std::byte buffer[256];
    while (true) {
        auto count = receive_some(socket, buffer, 5s);
        EXPECT_TRUE(count) << count.error();
        if (!count || !*count || **count == 0)
            return received;
        received.append(reinterpret_cast<const char*>(buffer), **count);
    }
}

TEST(WindowsSocket, AConnectionCarriesBothWaysAndEnds)
{
    // Port 0 lets the system pick a free port, which local_port then reports.
    auto listener = listen_tcp(0, 4);
    ASSERT_TRUE(listener) << listener.error();
    auto port = local_port(*listener);
    ASSERT_TRUE(port) << port.error();

    auto client = connect_tcp(loopback, *port);
    ASSERT_TRUE(client) << client.error();
    auto server = accept_connection(*listener);
    ASSERT_TRUE(server) << server.error().text;
    EXPECT_EQ(peer_ipv4(*server).value(), loopback);

    // Nothing sent yet: the wait ends with nothing, not with a failure.
    std::byte buffer[16];
    // With nothing sent, the 50 ms wait returns an empty optional rather than an error.
    auto nothing = receive_some(*server, buffer, 50ms);
    ASSERT_TRUE(nothing) << nothing.error();
    EXPECT_FALSE(nothing->has_value());

    // Two pieces in one send, through a second owner of the connection that outlives the first.
    auto writer = duplicate(*client);
    ASSERT_TRUE(writer) << writer.error();
    // Closing the original leaves the connection open, because the duplicate still owns it.
    client->close();
    ASSERT_TRUE(send_all(*writer, bytes_of("head|"), bytes_of("body")));
    // Shutting down sending gives the server its zero count, which ends receive_to_end.
    ASSERT_TRUE(shutdown_sending(*writer));
    EXPECT_EQ(receive_to_end(*server), "head|body");
}

TEST(WindowsSocket, ThePortStaysOursWhileWeListen)
{
    auto first = listen_tcp(0, 4);
    ASSERT_TRUE(first) << first.error();
    auto port = local_port(*first).value();
    // A second listener on the same port fails while the first listens, and the error names the
    // bind address and port.
    auto second = listen_tcp(port, 4);
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().find("bind 0.0.0.0:" + std::to_string(port)), std::string::npos) << second.error();
    first->close();
    // Once the first listener is closed, the same port can be listened on again.
    auto again = listen_tcp(port, 4);
    EXPECT_TRUE(again) << again.error();
}

// Winsock reads the time-outs as a DWORD of milliseconds; a timeval there would mean something else.
TEST(WindowsSocket, TimeoutsAreMilliseconds)
{
    auto listener = listen_tcp(0, 4);
    ASSERT_TRUE(listener) << listener.error();
    for (auto [option, set] : { std::pair { SO_RCVTIMEO, &set_receive_timeout }, { SO_SNDTIMEO, &set_send_timeout } }) {
        SCOPED_TRACE(option);
        // Each setter is read back through getsockopt: 1500 ms must be stored as the DWORD 1500.
        ASSERT_TRUE(set(*listener, 1500ms));
        DWORD value = 0;
        int size = sizeof value;
        ASSERT_EQ(::getsockopt(static_cast<SOCKET>(listener->handle()), SOL_SOCKET, option,
                      reinterpret_cast<char*>(&value), &size),
            0);
        EXPECT_EQ(value, 1500u);
    }
}

TEST(WindowsSocket, RouteSourceOfLoopbackIsLoopback)
{
    auto source = route_source_ipv4(loopback, 80);
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ(*source, loopback);
}

}
}
