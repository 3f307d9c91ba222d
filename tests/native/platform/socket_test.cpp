#include "platform/socket.h"

#include <gtest/gtest.h>

namespace kelvor::platform {
namespace {

constexpr Ipv4Address any { { 0, 0, 0, 0 } };
constexpr Ipv4Address loopback { { 127, 0, 0, 1 } };
// Another address of the loopback network, which reaches this machine too, but not a socket bound to
// 127.0.0.1 alone.
constexpr Ipv4Address other_loopback { { 127, 0, 0, 2 } };

TEST(ListenAddress, AListenerIsReachedOnlyAtTheAddressItListensOn)
{
    struct Case {
        Ipv4Address listened;
        Ipv4Address called;
        bool reached;
    };
    const Case cases[] {
        { loopback, loopback, true },
        { loopback, other_loopback, false },
        { any, other_loopback, true },
    };
    for (const auto& [listened, called, reached] : cases) {
        SCOPED_TRACE(ipv4_text(listened) + " called at " + ipv4_text(called));
        auto listener = listen_tcp(listened, 0, 4);
        ASSERT_TRUE(listener) << listener.error();
        auto port = local_port(*listener);
        ASSERT_TRUE(port) << port.error();
        auto client = connect_tcp(called, *port);
        EXPECT_EQ(client.has_value(), reached) << (client ? "connected" : client.error());
        if (client) {
            auto server = accept_connection(*listener);
            EXPECT_TRUE(server) << server.error().text;
        }
    }
}

TEST(ListenAddress, AFailedListenNamesTheAddressAndPort)
{
    auto first = listen_tcp(loopback, 0, 4);
    ASSERT_TRUE(first) << first.error();
    const auto port = local_port(*first).value();
    auto second = listen_tcp(loopback, port, 4);
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().find("bind 127.0.0.1:" + std::to_string(port)), std::string::npos) << second.error();
}

}
}
