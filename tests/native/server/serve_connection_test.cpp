#include "server/serve_connection.h"

#include "phone_client.h"
#include "server/request_reader.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

using namespace std::chrono_literals;
using test::expected_plain_answer;

std::shared_ptr<ServerShared> new_state()
{
    return new_server_shared(
        test::test_key(), std::string(test::test_session), [](const std::string&) { return PressOutcome::ran(); });
}

// A "/hello" request whose head is exactly `size` bytes long.
std::string hello_of_size(std::size_t size)
{
    const std::string start = "GET /hello HTTP/1.1\r\nx-pad: ";
    return start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n";
}

std::string status_line(const std::string& answer)
{
    return answer.substr(0, answer.find("\r\n"));
}

TEST(ServeConnection, AnswersWhatWasSent)
{
    auto state = new_state();
    const auto port = test::start_test_server(state);
    const std::string hello_ok = "HTTP/1.1 200 OK";
    struct Case {
        std::string name;
        std::string bytes;
        bool ends_sending;
        std::string status; // Empty: closed without a byte.
    };
    const Case cases[] = {
        { "head of exactly the limit", hello_of_size(head_limit), false, hello_ok },
        { "head one byte over the limit", hello_of_size(head_limit + 1), false, "HTTP/1.1 400 Bad Request" },
        { "head ends before its blank line", "GET /hello HTTP/1.1\r\n", true, "HTTP/1.1 400 Bad Request" },
        { "body above the limit, not sent", "POST /press HTTP/1.1\r\nContent-Length: 201\r\n\r\n", false,
            "HTTP/1.1 413 Content Too Large" },
        { "body ends early", "POST /press HTTP/1.1\r\nContent-Length: 10\r\n\r\nfive!", true, "" },
        { "head line that is not text", "GET /hello\xC0\xAF HTTP/1.1\r\n\r\n", false, "" },
        { "body longer than announced", "GET /hello HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcdefghij", false, hello_ok },
        { "second request on the connection", "GET /hello HTTP/1.1\r\n\r\nGET /hello HTTP/1.1\r\n\r\n", false,
            hello_ok },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto socket = test::connect_to(port);
        test::send_text(socket, c.bytes);
        if (c.ends_sending) {
            ASSERT_TRUE(platform::shutdown_sending(socket).has_value());
        }
        const auto answer = test::read_until_closed(socket).bytes;
        EXPECT_EQ(status_line(answer), c.status);
        // One answer only, whole: its length is what its head announces.
        if (c.status == hello_ok) {
            const auto body_at = answer.find("\r\n\r\n") + 4;
            EXPECT_EQ(answer.substr(body_at).size(), std::stoul(answer.substr(answer.find("Content-Length: ") + 16)));
        }
    }
}

TEST(ServeConnection, BadRequestAndTooLargeAnswersAreWhole)
{
    auto state = new_state();
    const auto port = test::start_test_server(state);
    EXPECT_EQ(test::exchange(port, "GET /\r\n\r\n"), expected_plain_answer("400 Bad Request"));
    EXPECT_EQ(test::exchange(port, "POST /press HTTP/1.1\r\nContent-Length: 18446744073709551615\r\n\r\n"),
        expected_plain_answer("413 Content Too Large"));
}

// `text` cut into pieces of `size` bytes.
std::vector<std::string> pieces_of(std::string_view text, std::size_t size = 1)
{
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < text.size(); at += size)
        pieces.emplace_back(text.substr(at, size));
    return pieces;
}

// Sends the pieces `gap` apart until the server answers or closes, and gives the answer.
std::string trickle(
    const platform::Socket& socket, const std::vector<std::string>& pieces, std::chrono::milliseconds gap)
{
    std::array<std::byte, 1> first {};
    for (const auto& piece : pieces) {
        // A send fails once the server has closed; what it answered before is still there to read.
        if (!platform::send_all(socket, std::as_bytes(std::span(piece))))
            return test::read_until_closed(socket).bytes;
        const auto answered = platform::receive_some(socket, first, gap);
        if (!answered || (*answered && **answered == 0))
            return "";
        if (*answered)
            return std::string(1, static_cast<char>(first[0])) + test::read_until_closed(socket).bytes;
    }
    ADD_FAILURE() << "the server waited for the whole trickle";
    return "";
}

TEST(ServeConnection, TrickledRequestIsCutOffAtTheDeadline)
{
    auto state = new_state();
    const auto port = test::start_test_server(state, { .request_deadline = 300ms, .io_timeout = 10s });
    std::string header_lines;
    for (int line = 0; line < 200; ++line)
        header_lines += "a: 1\r\n";
    struct Case {
        std::string name;
        std::string sent_first;
        std::vector<std::string> trickled;
    };
    const Case cases[] = {
        { "inside a head line", "", pieces_of("GET /hello HTTP/1.1\r\nx-pad: " + std::string(400, 'p')) },
        { "one header line at a time", "GET /hello HTTP/1.1\r\n", pieces_of(header_lines, 6) },
        { "inside the body", "POST /press HTTP/1.1\r\nContent-Length: 200\r\n\r\n", pieces_of(std::string(200, 'b')) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto socket = test::connect_to(port);
        test::send_text(socket, c.sent_first);
        EXPECT_EQ(trickle(socket, c.trickled, 10ms), expected_plain_answer("400 Bad Request"));
    }
}

TEST(ServeConnection, SilentPeerIsClosedWithoutAnAnswer)
{
    auto state = new_state();
    const auto port = test::start_test_server(state, { .request_deadline = 10s, .io_timeout = 200ms });
    for (const std::string sent :
        { "", "GET /hello HTTP/1.1\r\n", "POST /press HTTP/1.1\r\nContent-Length: 4\r\n\r\nb" }) {
        SCOPED_TRACE(sent);
        const auto socket = test::connect_to(port);
        test::send_text(socket, sent);
        EXPECT_EQ(test::read_until_closed(socket).bytes, "");
    }
}

// The deadline counts from the start of the request, on the real clock and over a real socket: a trickle
// that never falls silent for long is cut when the deadline runs out, not before. The program's deadline
// is ten seconds (the request reader's table shows it on a scripted clock); a short one shows the same.
TEST(ServeConnection, TrickleIsCutWhenTheDeadlineRunsOut)
{
    const auto deadline = 400ms;
    auto state = new_state();
    const auto port = test::start_test_server(state, { .request_deadline = deadline, .io_timeout = 10s });
    const auto socket = test::connect_to(port);
    const auto started = std::chrono::steady_clock::now();
    const std::string answer
        = trickle(socket, pieces_of("GET /hello HTTP/1.1\r\nx-pad: " + std::string(1500, 'p')), 20ms);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(answer, expected_plain_answer("400 Bad Request"));
    EXPECT_GE(elapsed, deadline);
    EXPECT_LT(elapsed, 20s); // The whole trickle would take more than thirty seconds.
}

}
}
