#include "app/status.h"

#include "fake_clock.h"
#include "util/hex.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

using namespace std::chrono_literals;

// Gives 32 bytes, each equal to fill, so key_of(0x0f) encodes as "0f" repeated 32 times.
std::vector<std::byte> key_of(unsigned fill)
{
    return std::vector<std::byte>(32, static_cast<std::byte>(fill));
}

std::shared_ptr<App> app_with(std::optional<std::uint16_t> port, const FakeClock& clock)
{
    auto app = std::make_shared<App>();
    app->server = new_server_shared(
        key_of(0xab), "00112233445566778899aabbccddeeff",
        [](const std::string&) { return PressOutcome::no_such_button(); }, clock.clock());
    app->actions = std::make_shared<ActionsMap>();
    // An empty port stands for a server that did not start.
    app->port = port;
    return app;
}

TEST(PairingLink, Table)
{
    const std::string key = hex_encode(key_of(0x0f));
    struct Case {
        platform::Ipv4Address address;
        std::uint16_t port;
        std::string link;
    };
    // Covers both port extremes, 1 and 65535, and octets from 0 to 255, all printed as plain
    // decimals.
    const Case cases[] = {
        { { { 192, 168, 1, 40 } }, 52627, "http://192.168.1.40:52627/#" + key },
        { { { 10, 0, 0, 1 } }, 1, "http://10.0.0.1:1/#" + key },
        { { { 169, 254, 0, 255 } }, 65535, "http://169.254.0.255:65535/#" + key },
        { { { 172, 16, 100, 9 } }, 8080, "http://172.16.100.9:8080/#" + key },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(pairing_link(c.address, c.port, key), c.link);
    }
}

// otherPort is true only when a port is present and differs from 52627. A link needs an address, a
// port and no down reason.
TEST(MakeStatus, LinkAndPortTable)
{
    const platform::Ipv4Address lan { { 192, 168, 77, 2 } };
    const std::string key = hex_encode(key_of(0xab));
    struct Case {
        std::optional<platform::Ipv4Address> address;
        std::optional<std::uint16_t> port;
        std::optional<std::string> down;
        std::optional<std::string> link;
        bool other_port;
    };
    const Case cases[] = {
        { lan, 52627, std::nullopt, "http://192.168.77.2:52627/#" + key, false },
        { lan, 40123, std::nullopt, "http://192.168.77.2:40123/#" + key, true },
        // No address: no link, but the port is still judged.
        { std::nullopt, 40123, std::nullopt, std::nullopt, true },
        { std::nullopt, 52627, std::nullopt, std::nullopt, false },
        // No server at all: no link, and no other port either.
        { lan, std::nullopt, std::nullopt, std::nullopt, false },
        { std::nullopt, std::nullopt, std::nullopt, std::nullopt, false },
        // A server whose threads stopped: no link that nothing would answer, whatever the address and port.
        { lan, 52627, "no thread", std::nullopt, false },
        { lan, 40123, "no thread", std::nullopt, true },
        { lan, std::nullopt, "no thread", std::nullopt, false },
    };
    FakeClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.value_or("no link") + (c.port ? " port " + std::to_string(*c.port) : " no port")
            + (c.down ? " down" : ""));
        auto app = app_with(c.port, clock);
        // set_link_down gives the server a reason, which make_status copies into link_down.
        if (c.down)
            app->server->set_link_down(*c.down);
        auto status = make_status(*app, c.address);
        EXPECT_EQ(status.link, c.link);
        EXPECT_EQ(status.other_port, c.other_port);
        EXPECT_EQ(status.link_down, c.down);
        // No contact was recorded, so no case is connected.
        EXPECT_FALSE(status.connected);
    }
}

// Connected holds for under 6000 ms after the last recorded nonce: still true at 5999 ms and false
// at 6000 ms. A new key ends it even right after a nonce.
TEST(MakeStatus, ConnectedFollowsTheLastContactAndANewKey)
{
    FakeClock clock;
    auto app = app_with(52627, clock);
    // Recording a nonce at the server's current time counts as contact.
    app->server->record_nonce("n1", app->server->server_now_ms());
    EXPECT_TRUE(make_status(*app, std::nullopt).connected);
    clock.advance(5999ms);
    EXPECT_TRUE(make_status(*app, std::nullopt).connected);
    clock.advance(1ms);
    EXPECT_FALSE(make_status(*app, std::nullopt).connected);

    app->server->record_nonce("n2", app->server->server_now_ms());
    // This set_key comes straight after a fresh nonce, and the status that follows is no longer
    // connected.
    app->server->set_key(key_of(1));
    auto status = make_status(*app, platform::Ipv4Address { { 10, 1, 2, 3 } });
    EXPECT_FALSE(status.connected);
    // The link carries the new key at once.
    EXPECT_EQ(status.link, "http://10.1.2.3:52627/#" + hex_encode(key_of(1)));
}

// linkDown appears only when a reason is present, after the other three fields. Quotes inside it
// are escaped, and the byte 0xff becomes EF BF BD, the UTF-8 form of U+FFFD.
TEST(StatusJson, ExactBytes)
{
    EXPECT_EQ(status_json({ std::nullopt, false, false }), R"({"link":null,"connected":false,"otherPort":false})");
    EXPECT_EQ(status_json({ "http://10.0.0.2:5/#ab", true, true }),
        R"({"link":"http://10.0.0.2:5/#ab","connected":true,"otherPort":true})");
    // A link that is down adds its reason last; a byte that is not UTF-8 cannot stop the reply.
    EXPECT_EQ(status_json({ std::nullopt, false, true, "no thread: \"busy\"" }),
        R"({"link":null,"connected":false,"otherPort":true,"linkDown":"no thread: \"busy\""})");
    EXPECT_EQ(status_json({ std::nullopt, false, false, "bad \xff byte" }),
        "{\"link\":null,\"connected\":false,\"otherPort\":false,\"linkDown\":\"bad \xef\xbf\xbd byte\"}");
}

}
}
