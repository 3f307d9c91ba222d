/*
 * Runs a real server on a local port and checks the answers of its routes, byte for byte, through
 * raw HTTP exchanges. The RoutesTest fixture builds the shared server state with the test key and
 * session and a fake clock that the test advances to move server time. Its press callback records
 * each pressed id and returns whatever outcome the test has set. Tests send unsigned and signed
 * requests, or build a RequestHead and call route_request directly. They check status and content,
 * the presses recorded, and whether the phone counts as connected.
 */
#include "server/routes.h"

#include "fake_clock.h"
#include "phone_client.h"
#include "poll_until.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>

namespace kelvor {
namespace {

using namespace std::chrono_literals;
using test::expected_answer;
using test::expected_plain_answer;
using test::phone_file_text;

constexpr std::string_view json = "application/json";

// A running server whose presses go to a callback that the test sets, and whose clock the test moves.
class RoutesTest : public testing::Test {
protected:
    RoutesTest()
    {
        state = new_server_shared(
            test::test_key(), std::string(test::test_session),
            [this](const std::string& id) {
                // The outcome is copied under the lock, so the callback works on one stable
                // outcome even if the test replaces it meanwhile.
                std::function<PressOutcome(const std::string&)> outcome;
                {
                    std::lock_guard lock { m_press_lock };
                    m_pressed.push_back(id);
                    outcome = m_press_outcome;
                }
                // Called after the lock is released, so an outcome that blocks, as in the last
                // test, still leaves presses() and set_press_outcome usable.
                return outcome(id);
            },
            clock.clock());
        // Starts serving this state; port is where exchange and connect_to reach it.
        port = test::start_test_server(state);
    }
    // The press callbacks use this fixture; no connection thread may still run one once it is gone.
    ~RoutesTest() override { test::wait_for_active_connections(*state, 0); }

    // Sends the raw request text and returns the whole answer as text, compared whole against
    // expected_answer.
    std::string exchange(std::string_view request) const { return test::exchange(port, request); }
    // Signs for the server's current time; tests call this many times in a row and every call
    // passes, so repeated calls are not taken as replays.
    std::string signed_exchange(std::string method, std::string target, std::string body = {}) const
    {
        return exchange(
            test::signed_request_now(*state, test::test_key(), std::move(method), std::move(target), std::move(body)));
    }
    // The ids pressed so far, in order.
    std::vector<std::string> presses()
    {
        // Returns a copy taken under the lock, since connection threads append to the list.
        std::lock_guard lock { m_press_lock };
        return m_pressed;
    }
    // What the next presses give; a lock hands it over, since the sockets alone order nothing for TSan.
    void set_press_outcome(std::function<PressOutcome(const std::string&)> outcome)
    {
        std::lock_guard lock { m_press_lock };
        m_press_outcome = std::move(outcome);
    }

    // The server's time comes from this clock; it starts at 0, as the /hello test shows after
    // advancing 1234 ms.
    FakeClock clock;
    std::shared_ptr<ServerShared> state;
    std::uint16_t port { 0 };

private:
    std::mutex m_press_lock;
    std::vector<std::string> m_pressed;
    // Until a test sets an outcome, every press reports that it ran.
    std::function<PressOutcome(const std::string&)> m_press_outcome
        = [](const std::string&) { return PressOutcome::ran(); };
};

// Only the path is matched, so a query, even one carrying a fragment, and an HTTP/1.0 request line
// with bare LF ends still get the file.
TEST_F(RoutesTest, UnsignedRoutesAnswerWithTheEightHeadLines)
{
    struct Case {
        std::string request;
        std::string_view content_type;
        std::string file;
    };
    const Case cases[] = {
        { "GET / HTTP/1.1\r\n\r\n", "text/html; charset=utf-8", "phone.html" },
        { "GET /?code=1#x HTTP/1.1\r\n\r\n", "text/html; charset=utf-8", "phone.html" },
        { "GET /phone.css HTTP/1.1\r\n\r\n", "text/css; charset=utf-8", "phone.css" },
        { "GET /sign.js HTTP/1.1\r\n\r\n", "text/javascript; charset=utf-8", "sign.js" },
        { "GET /phone.js HTTP/1.1\r\n\r\n", "text/javascript; charset=utf-8", "phone.js" },
        { "GET /icon.png HTTP/1.1\r\n\r\n", "image/png", "icon.png" },
        { "GET /icon.png?v=2 HTTP/1.0\nHost: pc\n\n", "image/png", "icon.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(exchange(c.request), expected_answer("200 OK", c.content_type, phone_file_text(c.file)));
    }
}

TEST_F(RoutesTest, EverythingElseIsNotFoundWithoutASignatureCheck)
{
    // Methods and paths match exactly: lower-case get, another letter case, a trailing slash, an
    // empty path and a percent-escaped letter all miss.
    const std::string cases[] = {
        "HEAD / HTTP/1.1\r\n\r\n",
        "OPTIONS / HTTP/1.1\r\n\r\n",
        "get / HTTP/1.1\r\n\r\n",
        "GET /Phone.js HTTP/1.1\r\n\r\n",
        "GET /index.html HTTP/1.1\r\n\r\n",
        "GET /hello/ HTTP/1.1\r\n\r\n",
        "GET ?x HTTP/1.1\r\n\r\n",
        "GET  HTTP/1.1\r\n\r\n",
        "GET /%68ello HTTP/1.1\r\n\r\n",
        "POST /hello HTTP/1.1\r\n\r\n",
        // Correctly signed, but on no route: the signature is never looked at.
        test::signed_request_now(*state, test::test_key(), "GET", "/press"),
        test::signed_request_now(*state, test::test_key(), "POST", "/deck"),
        test::signed_request_now(*state, test::test_key(), "POST", "/Press", "b1"),
    };
    for (const auto& request : cases) {
        SCOPED_TRACE(request);
        EXPECT_EQ(exchange(request), expected_plain_answer("404 Not Found"));
    }
    // No request here, signed or not, marks the phone as connected or reaches the press callback.
    EXPECT_FALSE(state->phone_connected());
    EXPECT_TRUE(presses().empty());
}

TEST_F(RoutesTest, HelloGivesTheSessionAndTheServerTime)
{
    // The clock starts at 0, so /hello reports now as 1234.
    clock.advance(1234ms);
    const std::string first = exchange("GET /hello HTTP/1.1\r\n\r\n");
    EXPECT_EQ(first,
        expected_answer("200 OK", json, R"({"session":")" + std::string(test::test_session) + R"(","now":1234})"));
    clock.advance(1000ms);
    const auto second = exchange("GET /hello?x HTTP/1.1\r\n\r\n");
    // The body starts after the first blank line; the + 4 skips its four bytes.
    const auto body = nlohmann::json::parse(second.substr(second.find("\r\n\r\n") + 4));
    // 1234 + 1000; the query after /hello changes nothing.
    EXPECT_EQ(body["now"], 2234);
    EXPECT_FALSE(state->phone_connected());
}

TEST_F(RoutesTest, DeckBeforeAnyPublish)
{
    // Before any publish the revision is 0 and the deck null; have=0 matches it and gets only the
    // revision, while have=-1 does not match.
    EXPECT_EQ(signed_exchange("GET", "/deck"), expected_answer("200 OK", json, R"({"rev":0,"deck":null})"));
    EXPECT_EQ(signed_exchange("GET", "/deck?have=0"), expected_answer("200 OK", json, R"({"rev":0})"));
    EXPECT_EQ(signed_exchange("GET", "/deck?have=-1"), expected_answer("200 OK", json, R"({"rev":0,"deck":null})"));
}

TEST_F(RoutesTest, DeckGivesTheViewUnlessThePhoneHasThisRevision)
{
    // Two publishes bring the revision to 2.
    state->set_view(R"({"pages":[1]})");
    // Served exactly as published, even when it is not JSON.
    const std::string view = "{\"pages\": [ \"caf\xC3\xA9\" ]  ,\n not json";
    state->set_view(view);
    const std::string full = expected_answer("200 OK", json, R"({"rev":2,"deck":)" + view + "}");
    const std::string short_answer = expected_answer("200 OK", json, R"({"rev":2})");
    struct Case {
        std::string target;
        // Refers to full and short_answer above, which outlive the table.
        const std::string& answer;
    };
    // Only a query of exactly have=2 gets the short answer: another spelling of 2, a key in
    // another case or any extra parameter, before or after, gets the full view.
    const Case cases[] = {
        { "/deck?have=2", short_answer },
        { "/deck", full },
        { "/deck?", full },
        { "/deck?have=1", full },
        { "/deck?have=-1", full },
        { "/deck?have=02", full },
        { "/deck?have=+2", full },
        { "/deck?have=2&x=1", full },
        { "/deck?x=1&have=2", full },
        { "/deck?HAVE=2", full },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(signed_exchange("GET", c.target), c.answer);
    }
}

// A signed GET of `target` as the server reads it, routed without a connection.
Response route_signed_get(ServerShared& state, std::string target)
{
    // Signed for the server's current time with an empty body; the head is built directly, so no
    // socket or reader is involved.
    test::SignedParts parts { "GET", std::move(target), std::to_string(state.server_now_ms()), test::fresh_nonce(),
        {} };
    const RequestHead head { parts.method, parts.target, parts.time, parts.nonce,
        test::signature(test::test_session, test::test_key(), parts), 0 };
    // No body bytes and a callback that does nothing.
    return route_request(state, head, {}, [] {});
}

std::string body_text(const Response& response)
{
    // Joins every piece of the response body in order.
    std::string text;
    for (const auto piece : response.body().pieces)
        text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return text;
}

TEST_F(RoutesTest, DeckAnswersShareTheViewRatherThanCopyIt)
{
    // One publish: revision 1.
    state->set_view(std::string(20'000'000, 'v'));
    const auto view = state->view().text;
    // One reference held by the server state and one by this local.
    ASSERT_EQ(view.use_count(), 2);
    // 1. The short answer never takes hold of the view.
    const Response short_answer = route_signed_get(*state, "/deck?have=1");
    EXPECT_EQ(body_text(short_answer), R"({"rev":1})");
    EXPECT_EQ(short_answer.owner, nullptr);
    EXPECT_EQ(view.use_count(), 2);
    // 2. The full answer carries the view's own bytes and holds them, also past a newer publish.
    const Response full_answer = route_signed_get(*state, "/deck?have=0");
    // The same address as the view's own data, so the bytes were not copied into the answer.
    EXPECT_EQ(full_answer.bytes.data(), static_cast<const void*>(view->data()));
    EXPECT_EQ(full_answer.bytes.size(), view->size());
    EXPECT_EQ(full_answer.owner, view);
    // The state lets go of the old view; the answer's owner keeps it alive, so the count falls
    // from 3 to 2 rather than to 1.
    state->set_view("{}");
    EXPECT_EQ(view.use_count(), 2);
    EXPECT_EQ(body_text(full_answer), R"({"rev":1,"deck":)" + *view + "}");
    // 17 bytes wrap the view: the 16 of {"rev":1,"deck": plus the closing brace; the answer keeps
    // revision 1 though the state has moved on.
    EXPECT_EQ(full_answer.body().size(), view->size() + 17);
}

TEST_F(RoutesTest, LargeViewArrivesWhole)
{
    // Bigger than any socket buffer, so the answer leaves in many partial writes.
    std::string view = "[\"";
    // Appends the current length and a space until the view passes 3,000,000 bytes, so its content
    // differs along its length.
    while (view.size() < 3'000'000)
        view += std::to_string(view.size()) + " ";
    view += "\"]";
    state->set_view(view);
    // have=7 does not match revision 1, so the full view is sent.
    EXPECT_EQ(
        signed_exchange("GET", "/deck?have=7"), expected_answer("200 OK", json, R"({"rev":1,"deck":)" + view + "}"));
}

TEST_F(RoutesTest, SignedRoutesRefuseWhatFailsTheCheck)
{
    const auto key = test::test_key();
    // Signed time 0, inside the window while the fake clock stays at 0.
    auto parts = [](std::string method, std::string target, std::string body = {}) {
        return test::SignedParts { std::move(method), std::move(target), "0", test::fresh_nonce(), std::move(body) };
    };
    // A request sent as `sent` but signed over `signed_over`.
    auto tampered = [&](test::SignedParts sent, std::string test::SignedParts::*part, std::string value) {
        // The signature covers the parts as first given; only then is one member, chosen by
        // pointer to member, replaced.
        const std::string sign = test::signature(test::test_session, key, sent);
        sent.*part = std::move(value);
        return test::request_with_signature(sent, sign);
    };
    auto deck = parts("GET", "/deck");
    auto without_time = test::signed_request(test::test_session, key, deck);
    // Cuts from the X-Kv-Time header up to the X-Kv-Nonce header, leaving nonce and signature;
    // this needs the time header to come first in signed_request's text.
    without_time.erase(
        without_time.find("X-Kv-Time"), without_time.find("X-Kv-Nonce") - without_time.find("X-Kv-Time"));
    // In order: no signing headers at all, a press without them, no time header, another key,
    // another session, and a target, body or time changed after signing.
    const std::string cases[] = {
        "GET /deck HTTP/1.1\r\n\r\n",
        "POST /press HTTP/1.1\r\nContent-Length: 2\r\n\r\nb1",
        without_time,
        test::signed_request(test::test_session, test::test_key(0x11), parts("GET", "/deck")),
        test::signed_request("ffeeddccbbaa99887766554433221100", key, parts("GET", "/deck")),
        tampered(parts("GET", "/deck?have=4"), &test::SignedParts::target, "/deck?have=3"),
        tampered(parts("POST", "/press", "b1"), &test::SignedParts::body, "b2"),
        tampered(parts("POST", "/press", "b1"), &test::SignedParts::time, "1"),
    };
    for (const auto& request : cases) {
        SCOPED_TRACE(request);
        EXPECT_EQ(exchange(request), expected_plain_answer("401 Unauthorized"));
    }
    // A refused press never reaches the callback.
    EXPECT_TRUE(presses().empty());
    EXPECT_FALSE(state->phone_connected());
}

TEST_F(RoutesTest, ReplaysAndStaleTimesAreRefused)
{
    const auto key = test::test_key();
    // The same request twice: the second is a replay.
    const std::string once = test::signed_request_now(*state, key, "POST", "/press", "b1");
    EXPECT_EQ(exchange(once), expected_answer("200 OK", json, "{}"));
    EXPECT_EQ(exchange(once), expected_plain_answer("401 Unauthorized"));
    // Only the first send pressed.
    EXPECT_EQ(presses(), std::vector<std::string> { "b1" });
    // The time window, 20 s either side of the server time (now 30 s).
    clock.advance(30s);
    struct Case {
        std::string time;
        std::string_view status;
    };
    // The clock now reads 30000 ms, so times from 10000 to 50000 inclusive pass; a leading plus is
    // accepted, while negative or oversized times are refused.
    const Case cases[] = {
        { "10000", "200 OK" },
        { "9999", "401 Unauthorized" },
        { "50000", "200 OK" },
        { "+50000", "200 OK" },
        { "50001", "401 Unauthorized" },
        { "-30000", "401 Unauthorized" },
        { "18446744073709551615", "401 Unauthorized" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const std::string answer = exchange(
            test::signed_request(test::test_session, key, { "GET", "/deck?have=0", c.time, test::fresh_nonce(), {} }));
        // Only the status line is compared.
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 " + std::string(c.status));
    }
    // After 40 s more, the first request is refused as stale rather than seen.
    clock.advance(40s);
    // The clock now reads 70000 ms, so time 0 is 70 s old.
    EXPECT_EQ(exchange(once), expected_plain_answer("401 Unauthorized"));
}

TEST_F(RoutesTest, PressAnswersFromTheOutcome)
{
    // The pressed id is the request body.
    set_press_outcome([](const std::string& id) {
        if (id == "gone")
            return PressOutcome::no_such_button();
        if (id == "breaks")
            return PressOutcome::action_failed("The file \xE2\x80\x9Cx\xE2\x80\x9D could not be opened");
        return PressOutcome::ran();
    });
    struct Case {
        std::string target;
        std::string body;
        std::string answer;
        std::string pressed;
    };
    // A query on /press is ignored, an empty body presses the empty id, and a body byte that is
    // not UTF-8 reaches the callback replaced, as the last case's pressed id shows.
    const Case cases[] = {
        { "/press", "b1", expected_answer("200 OK", json, "{}"), "b1" },
        { "/press?from=tile", "b1", expected_answer("200 OK", json, "{}"), "b1" },
        { "/press", "", expected_answer("200 OK", json, "{}"), "" },
        { "/press", "gone", expected_plain_answer("404 Not Found"), "gone" },
        { "/press", "breaks",
            expected_answer(
                "409 Conflict", "text/plain; charset=utf-8", "The file \xE2\x80\x9Cx\xE2\x80\x9D could not be opened"),
            "breaks" },
        { "/press",
            "b\xFF"
            "1",
            expected_answer("200 OK", json, "{}"),
            "b\xEF\xBF\xBD"
            "1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target + " " + c.body);
        // Every case, whatever its status, calls the callback exactly once.
        const auto before = presses().size();
        EXPECT_EQ(signed_exchange("POST", c.target, c.body), c.answer);
        const auto after = presses();
        ASSERT_EQ(after.size(), before + 1);
        EXPECT_EQ(after.back(), c.pressed);
    }
    // A signed press marks the phone as connected.
    EXPECT_TRUE(state->phone_connected());
}

TEST_F(RoutesTest, PressIsAnsweredOnlyAfterTheActionHasFinished)
{
    // entered tells the test that the action has started; release holds the action until the test
    // lets it finish.
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    set_press_outcome([&](const std::string&) {
        entered.set_value();
        released.wait();
        return PressOutcome::ran();
    });
    const auto socket = test::connect_to(port);
    test::send_text(socket, test::signed_request_now(*state, test::test_key(), "POST", "/press", "slow"));
    // Waits, bounded by patient_bound, until the callback is running on the connection thread.
    ASSERT_EQ(entered.get_future().wait_for(testing_support::patient_bound), std::future_status::ready);
    std::array<std::byte, 16> buffer {};
    // Waits 100 ms for any answer byte while the action is still blocked.
    const auto early = platform::receive_some(socket, buffer, 100ms);
    ASSERT_TRUE(early.has_value());
    // A value on the outer result means no error; an empty inner value means nothing arrived in
    // that time.
    EXPECT_FALSE(early->has_value()) << "an answer came while the action was still running";
    release.set_value();
    // Once released, the full answer arrives and the server closes the connection.
    EXPECT_EQ(test::read_until_closed(socket).bytes, expected_answer("200 OK", json, "{}"));
    // The promises above go with this test; the connection thread must be done with them.
    test::wait_for_active_connections(*state, 0);
}

}
}
