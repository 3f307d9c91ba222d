#include "desktops/test/http_bridge.h"

#include "asset_fixture.h"
#include "config/app_origin.h"
#include "core_fixture.h"
#include "phone_client.h"
#include "poll_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

namespace kelvor {
namespace {

using nlohmann::json;

const std::string token = "0123456789abcdef0123456789abcdef";

struct HttpAnswer {
    std::string status_line;
    std::string head;
    std::string body;
};

HttpAnswer split_answer(const std::string& text)
{
    auto head_end = text.find("\r\n\r\n");
    EXPECT_NE(head_end, std::string::npos) << text;
    if (head_end == std::string::npos)
        return {};
    return { text.substr(0, text.find("\r\n")), text.substr(0, head_end + 2), text.substr(head_end + 4) };
}

// The test shell's loop on a thread of its own with the bridge in front of it, over the application
// state of CoreFixture and a small set of editor files.
class Bridge : public testing_support::CoreFixture {
protected:
    Bridge()
    {
        // The program's commands and one more that answers bytes, as a download would.
        auto names = command_names();
        names.push_back("bytes_for_test");
        shell.set_command_handler(
            [](Shell& running, CommandCall& call) {
                if (call.name == "bytes_for_test") {
                    call.reply.resolve_bytes({ std::byte { 0 }, std::byte { 0xfb }, std::byte { 0xff } });
                    return true;
                }
                return handle_command(running, call);
            },
            std::move(names));
        std::promise<std::uint16_t> bridge_port;
        shell.set_on_ready([&](TestShell& ready) {
            auto port = HttpBridge::start(ready, token, 0);
            EXPECT_TRUE(port) << port.error();
            bridge_port.set_value(port.value_or(0));
        });
        auto config = std::make_shared<PackagedConfig>(build_context(assets.table()));
        m_loop = std::thread([this, config] { m_exit = shell.run(config); });
        port = bridge_port.get_future().get();
    }

    ~Bridge() override
    {
        shell.exit(0);
        m_loop.join();
    }

    HttpAnswer request(std::string_view method, std::string_view path, std::string_view body = {},
        std::optional<std::string> with_token = token, std::optional<std::string> origin = std::nullopt)
    {
        std::string text = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (with_token)
            text += "X-Kelvor-Token: " + *with_token + "\r\n";
        if (origin)
            text += "Origin: " + *origin + "\r\n";
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
        return split_answer(test::exchange(port, text));
    }

    HttpAnswer invoke(const json& message, std::optional<std::string> with_token = token,
        std::optional<std::string> origin = std::nullopt)
    {
        return request("POST", "/invoke", message.dump(), std::move(with_token), std::move(origin));
    }

    AssetFixture assets { AssetFixture::pack_by_path({ { "/index.html", "<p>editor</p>" }, { "/app.js", "go();" } }) };
    std::uint16_t port { 0 };

private:
    std::thread m_loop;
    tl::expected<int, RunFailure> m_exit { 0 };
};

TEST_F(Bridge, InvokeAnswersEachKindOfAnswer)
{
    struct Case {
        json message;
        std::string body;
    };
    const Case cases[] = {
        { { { "name", "load" } }, R"({"ok":null})" },
        { { { "name", "get_autostart" }, { "args", json::object() } }, R"({"ok":false})" },
        { { { "name", "set_autostart" }, { "args", { { "on", "yes" } } } },
            R"({"error":"invalid args `on` for command `set_autostart`: invalid type: string \"yes\", expected a boolean"})" },
        { { { "name", "Load" } }, R"({"error":"Command Load not found"})" },
        { { { "name", "bytes_for_test" } }, R"({"bytes":"APv/"})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.dump());
        auto answer = invoke(c.message);
        EXPECT_EQ(answer.status_line, "HTTP/1.1 200 OK");
        EXPECT_EQ(answer.body, c.body);
    }
}

TEST_F(Bridge, InvokeRunsTheCommandInTheProgram)
{
    json publish = { { "name", "publish" },
        { "args", { { "deck", "{\"d\":1}" }, { "view", "{\"v\":1}" }, { "actions", json::array() } } } };
    EXPECT_EQ(invoke(publish).body, R"({"ok":null})");
    EXPECT_EQ(*app->server->view().text, "{\"v\":1}");
    EXPECT_EQ(invoke({ { "name", "load" } }).body, R"({"ok":"{\"d\":1}"})");
}

TEST_F(Bridge, RefusesCallersWithoutTheToken)
{
    json publish
        = { { "name", "publish" }, { "args", { { "deck", "{}" }, { "view", "{}" }, { "actions", json::array() } } } };
    for (const auto& wrong : { std::optional<std::string> {}, std::optional<std::string> { "" },
             std::optional<std::string> { token.substr(1) + "0" }, std::optional<std::string> { token + "0" } }) {
        SCOPED_TRACE(wrong.value_or("no header"));
        EXPECT_EQ(invoke(publish, wrong).status_line, "HTTP/1.1 403 Forbidden");
        EXPECT_EQ(request("GET", "/record", {}, wrong).status_line, "HTTP/1.1 403 Forbidden");
        EXPECT_EQ(request("POST", "/quit", {}, wrong).status_line, "HTTP/1.1 403 Forbidden");
    }
    EXPECT_EQ(app->server->view().revision, 0u);
    EXPECT_FALSE(shell.exit_code());
}

TEST_F(Bridge, RefusesNamesOutsideTheTableAndCallsFromOtherPages)
{
    for (const char* name : { "plugin:dialog|open", "open_url", "enable_autostart", "Load" }) {
        SCOPED_TRACE(name);
        auto answer = invoke({ { "name", name }, { "args", { { "address", "https://example.com" } } } });
        EXPECT_EQ(answer.body, std::string(R"({"error":"Command )") + name + R"( not found"})");
    }
    // A page that is not one the bridge served is refused even with the token, and so is a caller that
    // names the program's own origin: that names no page of the program's.
    json publish
        = { { "name", "publish" }, { "args", { { "deck", "{}" }, { "view", "{}" }, { "actions", json::array() } } } };
    auto own_origin = "http://127.0.0.1:" + std::to_string(port);
    for (const auto& origin : { std::string("https://example.com"), std::string("null"),
             "http://127.0.0.1:" + std::to_string(port + 1), own_origin + ".example.com", std::string(app_origin) }) {
        SCOPED_TRACE(origin);
        EXPECT_EQ(invoke(publish, token, origin).body, R"({"error":"Command publish not found"})");
    }
    EXPECT_EQ(app->server->view().revision, 0u);
    EXPECT_EQ(invoke(publish, token, own_origin).body, R"({"ok":null})");
    EXPECT_EQ(app->server->view().revision, 1u);
    auto operations = shell.operations();
    EXPECT_EQ(std::ranges::count(operations, "open_url https://example.com"), 0);
    EXPECT_EQ(std::ranges::count(operations, "enable_autostart"), 0);
}

TEST_F(Bridge, RefusesWhatIsNoCall)
{
    for (const char* body : { "", "not json", "[]", R"({"args":{}})", R"({"name":5})" }) {
        SCOPED_TRACE(body);
        EXPECT_EQ(request("POST", "/invoke", body).status_line, "HTTP/1.1 400 Bad Request");
    }
    EXPECT_EQ(split_answer(test::exchange(port, "GARBAGE\r\n\r\n")).status_line, "HTTP/1.1 400 Bad Request");
    // A call that cannot be read is answered with why, which the page's call then fails with.
    auto unreadable = request("POST", "/invoke", R"({"name":"test_action","args":{"value":"\ud800"}})");
    EXPECT_EQ(unreadable.status_line, "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(unreadable.body, R"({"error":"the call could not be read: a lone UTF-16 surrogate \\ud800 at byte 39"})");
}

TEST_F(Bridge, ReadsTheLargeRequestsOfABrowserAndOfAPublish)
{
    // A browser's head may pass the phone's limit, with its cookies and client hints.
    const auto record_with_field = [&](std::size_t filler) {
        return split_answer(test::exchange(port,
                                "GET /record HTTP/1.1\r\nX-Filler: " + std::string(filler, 'f')
                                    + "\r\nX-Kelvor-Token: " + token + "\r\n\r\n"))
            .status_line;
    };
    EXPECT_EQ(record_with_field(20 * 1024), "HTTP/1.1 200 OK");
    EXPECT_EQ(record_with_field(70 * 1024), "HTTP/1.1 400 Bad Request");

    // A publish carries the whole deck, far past the phone's body limit.
    const std::string deck = nlohmann::json { { "title", std::string(3 * 1024 * 1024, 'd') } }.dump();
    json publish = { { "name", "publish" },
        { "args", { { "deck", deck }, { "view", "{\"v\":1}" }, { "actions", json::array() } } } };
    EXPECT_EQ(invoke(publish).body, R"({"ok":null})");
    EXPECT_EQ(json::parse(invoke({ { "name", "load" } }).body)["ok"], deck);

    // A body over the bridge's own limit is refused from its length alone, before a byte of it is sent.
    auto too_large = split_answer(test::exchange(
        port, "POST /invoke HTTP/1.1\r\nX-Kelvor-Token: " + token + "\r\nContent-Length: 134217729\r\n\r\n"));
    EXPECT_EQ(too_large.status_line, "HTTP/1.1 413 Content Too Large");
    EXPECT_EQ(app->server->view().revision, 1u);
}

TEST_F(Bridge, ServesTheEditorFilesWithThePagePolicy)
{
    auto page = request("GET", "/", {}, std::nullopt);
    EXPECT_EQ(page.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(page.body, "<p>editor</p>");
    EXPECT_NE(page.head.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos) << page.head;
    // The page reaches this bridge with fetch, so its own origin is the one connection it may make.
    EXPECT_NE(page.head.find("connect-src 'self'"), std::string::npos) << page.head;
    EXPECT_NE(page.head.find("script-src 'self' 'sha256-"), std::string::npos) << page.head;

    auto script = request("GET", "/app.js?v=1", {}, std::nullopt);
    EXPECT_EQ(script.body, "go();");
    EXPECT_EQ(script.head.find("Content-Security-Policy"), std::string::npos) << script.head;
}

TEST_F(Bridge, RecordsAndScriptsTheDesktop)
{
    EXPECT_EQ(invoke({ { "name", "open_website" } }).body, R"({"ok":null})");
    auto record = json::parse(request("GET", "/record").body);
    EXPECT_EQ(record["operations"].back(), "open_url https://kelvor.app");
    EXPECT_EQ(record["autostart"], false);

    EXPECT_EQ(request("POST", "/dialog", R"(["/home/u/a b ü.txt", null, {"error":"no display"}])").body, "{}");
    std::vector<std::string> picked;
    for (int index = 0; index < 4; ++index) {
        std::promise<std::string> answer;
        shell.pick_file([&](Result<std::optional<std::string>> chosen) {
            answer.set_value(!chosen ? "error " + chosen.error() : chosen->value_or("cancelled"));
        });
        picked.push_back(answer.get_future().get());
    }
    EXPECT_EQ(picked, (std::vector<std::string> { "/home/u/a b ü.txt", "cancelled", "error no display", "cancelled" }));
}

TEST_F(Bridge, QuitEndsTheProgram)
{
    EXPECT_EQ(request("POST", "/quit").body, "{}");
    testing_support::poll_until([&] { return shell.exit_code().has_value(); });
    EXPECT_EQ(shell.exit_code(), 0);
}

}
}
