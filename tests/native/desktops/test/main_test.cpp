// The program as a phone and the editor reach it: the test shell runs the real start-up, commands and
// phone server in a process of its own, typing into a window of the test's own on an X server of the
// test's own.

#include "phone_client.h"
#include "platform/process.h"
#include "poll_until.h"
#include "temporary_environment.h"
#include "util/hex.h"
#include "x_window_fixture.h"

// GoogleTest comes before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <future>
#include <regex>

namespace kelvor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_x::ReceivedKey;
using testing_x::typed_text;
using Clock = std::chrono::steady_clock;

struct HttpAnswer {
    std::string status_line;
    std::string body;
};

HttpAnswer split_answer(const std::string& text)
{
    const auto head_end = text.find("\r\n\r\n");
    if (head_end == std::string::npos)
        return { text, "" };
    return { text.substr(0, text.find("\r\n")), text.substr(head_end + 4) };
}

// What the test shell prints once the program is set up.
struct ReadyLine {
    std::uint16_t bridge_port { 0 };
    std::string token;
    std::uint16_t phone_port { 0 };
};

std::optional<ReadyLine> parse_ready_line(const std::string& line)
{
    static const std::regex pattern {
        R"(kelvor-test-shell bridge=http://127\.0\.0\.1:(\d+) token=([0-9a-f]+) phone=(\d+))"
    };
    std::smatch match;
    if (!std::regex_search(line, match, pattern))
        return std::nullopt;
    return ReadyLine { static_cast<std::uint16_t>(std::stoul(match[1])), match[2],
        static_cast<std::uint16_t>(std::stoul(match[3])) };
}

// Everything the test shell prints up to the end of its first line.
std::string read_first_line(platform::OutputProcess& process)
{
    std::string text;
    std::array<std::byte, 256> buffer;
    while (text.find('\n') == std::string::npos) {
        auto read = process.read_output(buffer);
        if (!read || *read == 0)
            break;
        text.append(reinterpret_cast<const char*>(buffer.data()), *read);
    }
    return text;
}

class TypedPresses : public testing_x::XWindowTest {
protected:
    void SetUp() override
    {
        XWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::create_directories(home.temp());
        // The program inherits this test's environment: the display, and the temporary home.
        auto started = platform::OutputProcess::start(KELVOR_TEST_SHELL, {});
        ASSERT_TRUE(started) << started.error();
        m_program = std::move(*started);
        const auto line = read_first_line(*m_program);
        auto ready = parse_ready_line(line);
        ASSERT_TRUE(ready) << "the test shell printed: " << line;
        m_ready = *ready;
        key = read_key();
        ASSERT_EQ(key.size(), 32u);
    }

    void TearDown() override
    {
        if (m_program)
            quit_program();
        XWindowTest::TearDown();
    }

    // Asks the program to quit, and checks that it ends as a program that was asked to.
    void quit_program()
    {
        EXPECT_EQ(bridge("POST", "/quit").status_line, "HTTP/1.1 200 OK");
        auto ended = m_program->wait();
        m_program.reset();
        ASSERT_TRUE(ended) << ended.error();
        EXPECT_TRUE(ended->succeeded());
    }

    // The pairing key that the program made at its start, as a phone gets it from the pairing link.
    std::vector<std::byte> read_key() const
    {
        const auto hex = testing_support::read_text(home.data_folder() / "key.txt");
        std::vector<std::byte> bytes;
        for (std::size_t index = 0; index < 32; ++index) {
            auto byte = decode_hex_pair(hex, index);
            if (!byte)
                return {};
            bytes.push_back(*byte);
        }
        return bytes;
    }

    HttpAnswer bridge(const std::string& method, const std::string& path, const std::string& body = {}) const
    {
        const std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Kelvor-Token: "
            + m_ready.token + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        return split_answer(test::exchange(m_ready.bridge_port, request));
    }

    // A page's call through the bridge; the bridge answers once the command has.
    std::string invoke(const std::string& name, const json& args) const
    {
        return bridge("POST", "/invoke", json { { "name", name }, { "args", args } }.dump()).body;
    }

    std::vector<std::string> operations() const { return json::parse(bridge("GET", "/record").body)["operations"]; }

    // A phone's press: the session and time from "/hello", then the signed request with the button id.
    HttpAnswer press(const std::string& button_id) const
    {
        const auto hello
            = json::parse(split_answer(test::exchange(m_ready.phone_port, "GET /hello HTTP/1.1\r\n\r\n")).body);
        const test::SignedParts parts { "POST", "/press", std::to_string(hello["now"].get<std::uint64_t>()),
            test::fresh_nonce(), button_id };
        return split_answer(
            test::exchange(m_ready.phone_port, test::signed_request(hello["session"].get<std::string>(), key, parts)));
    }

    testing_support::TemporaryHome home;
    std::vector<std::byte> key;

private:
    std::unique_ptr<platform::OutputProcess> m_program;
    ReadyLine m_ready;
};

TEST_F(TypedPresses, PublishedButtonsActWhenThePhonePressesThem)
{
    const json actions = json::array({
        { { "id", "t1" }, { "kind", "pc-text" }, { "value", "Grüße, 世界!\n" } },
        { { "id", "k2" }, { "kind", "pc-keys" }, { "value", "shift + k" } },
        { { "id", "m3" }, { "kind", "pc-media" }, { "value", "mute" } },
        { { "id", "w4" }, { "kind", "pc-web" }, { "value", "https://example.com/page" } },
        { { "id", "x5" }, { "kind", "pc-web" }, { "value", "www.example.com" } },
    });
    EXPECT_EQ(press("t1").status_line, "HTTP/1.1 404 Not Found"); // Nothing is published yet.
    ASSERT_EQ(invoke("publish", { { "deck", "{}" }, { "view", "{}" }, { "actions", actions } }), R"({"ok":null})");

    // The answer comes once the keys are typed, so they are in the window's queue by then.
    EXPECT_EQ(press("t1").status_line, "HTTP/1.1 200 OK");
    auto typed = wait_for_typed("Grüße, 世界!\r", testing_support::patient_bound);
    EXPECT_EQ(typed_text(typed), "Grüße, 世界!\r");

    recorder->clear();
    EXPECT_EQ(press("k2").status_line, "HTTP/1.1 200 OK");
    typed = wait_for_typed("K", testing_support::patient_bound);
    ASSERT_EQ(typed.size(), 4u);
    EXPECT_EQ(typed[0].keysym, static_cast<unsigned long>(XK_Shift_L));
    EXPECT_EQ(typed[1].keysym, static_cast<unsigned long>(XK_K));
    EXPECT_TRUE(typed[1].modifiers & ShiftMask);

    recorder->clear();
    EXPECT_EQ(press("m3").status_line, "HTTP/1.1 200 OK");
    typed = recorder->wait_until([](const auto& keys) { return keys.size() >= 2; }, testing_support::patient_bound);
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(typed[0].keysym, static_cast<unsigned long>(XF86XK_AudioMute));

    EXPECT_EQ(press("w4").status_line, "HTTP/1.1 200 OK");
    const auto x5 = press("x5");
    EXPECT_EQ(x5.status_line, "HTTP/1.1 409 Conflict");
    EXPECT_EQ(x5.body, "That is not a web address");
    EXPECT_EQ(press("T1").status_line, "HTTP/1.1 404 Not Found");
    auto asked = operations();
    EXPECT_EQ(std::ranges::count(asked, "open_url https://example.com/page"), 1);
    EXPECT_EQ(std::ranges::count_if(asked, [](const std::string& line) { return line.starts_with("open_"); }), 1);
}

TEST_F(TypedPresses, ATestedActionTypesThreeSecondsAfterItsCall)
{
    const auto called = Clock::now();
    auto answered = std::async(std::launch::async, [this] {
        return invoke("test_action", { { "kind", "pc-text" }, { "value", "later" } });
    });
    auto typed = wait_for_typed("later", testing_support::patient_bound);
    const auto elapsed = Clock::now() - called;
    EXPECT_EQ(typed_text(typed), "later");
    EXPECT_GE(elapsed, 3s);
    EXPECT_LT(elapsed, 30s); // About three seconds; the rest is room for a busy machine and a sanitized run.
    EXPECT_EQ(answered.get(), R"({"ok":null})");
}

TEST_F(TypedPresses, TheProgramEndsCleanlyWhileAPressIsStillTyping)
{
    // Many times more different characters that the keyboard lacks than it has spare keys, so that the
    // press pauses again and again while it types (for seconds) and is still typing, on its phone
    // connection's thread, when the program ends, also under ThreadSanitizer.
    const auto text = testing_x::rare_text(300);
    const json actions = json::array({ { { "id", "t" }, { "kind", "pc-text" }, { "value", text } } });
    ASSERT_EQ(invoke("publish", { { "deck", "{}" }, { "view", "{}" }, { "actions", actions } }), R"({"ok":null})");
    auto pressed = std::async(std::launch::async, [this] { return press("t"); });
    auto typed = recorder->wait_until([](const auto& keys) { return !keys.empty(); }, testing_support::patient_bound);
    ASSERT_FALSE(typed.empty());
    quit_program();
    // The phone gets no answer from a program that ended before the action did.
    EXPECT_EQ(pressed.get().status_line, "");
    EXPECT_LT(typed_text(recorder->wait_until([](const auto&) { return false; }, 0ms)).size(), text.size());
}

}
}
