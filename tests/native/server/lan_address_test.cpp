/*
 * Checks that the LAN address follows the source of the default route. Each case sets up a fresh
 * network namespace with its listed commands, runs the "lan" probe there and compares the probe's
 * printed line.
 */
#include "server/lan_address.h"

#include "network_namespace.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(LanAddress, FollowsTheDefaultRoute)
{
    struct Case {
        std::string name;
        std::vector<std::string> setup;
        std::string printed;
    };
    // Puts the address on loopback and sends the default route through it from that address.
    auto route_from = [](std::string address) {
        return std::vector<std::string> { "ip addr add " + address + "/24 dev lo",
            "ip route add default dev lo src " + address };
    };
    const Case cases[] = {
        { "private 192.168", route_from("192.168.1.40"), "lan_ipv4 192.168.1.40\n" },
        { "private 10", route_from("10.20.30.40"), "lan_ipv4 10.20.30.40\n" },
        { "private 172.31", route_from("172.31.0.9"), "lan_ipv4 172.31.0.9\n" },
        { "link-local", route_from("169.254.10.20"), "lan_ipv4 169.254.10.20\n" },
        { "public", route_from("203.0.113.5"), "lan_ipv4 none\n" },
        { "shared address space", route_from("100.64.0.1"), "lan_ipv4 none\n" },
        { "loopback source", { "ip route add default dev lo src 127.0.0.1" }, "lan_ipv4 none\n" },
        { "no route at all", {}, "lan_ipv4 none\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto printed = test::run_in_network_namespace(c.setup, "lan");
        // An empty result means no namespace could be made; the skip ends the whole test, not just
        // this case.
        if (!printed)
            GTEST_SKIP() << "this machine lets the test make no network namespace";
        EXPECT_EQ(*printed, c.printed);
    }
}

}
}
