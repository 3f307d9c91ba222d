#include "shell/test/http_bridge.h"

#include "config/app_origin.h"
#include "config/asset_serving.h"
#include "server/buffered_reader.h"
#include "server/socket_byte_source.h"
#include "shell/test/pending_answer.h"
#include "util/ascii.h"
#include "util/base64.h"
#include "util/constant_time.h"
#include "util/decimal.h"
#include "util/json_reader.h"

#include <nlohmann/json.hpp>

#include <thread>

namespace kelvor {

namespace {

// A test's requests are few but may be large: a publish carries two texts of up to 20 MiB, escaped.
constexpr ConnectionTimes bridge_times { std::chrono::seconds(60), std::chrono::seconds(30) };
constexpr std::size_t line_limit = 8192;
constexpr std::size_t header_limit = 100;
constexpr std::uint64_t body_limit = 128ull * 1024 * 1024;
// The slowest command a test waits for is a download or a dialog the test answers late.
constexpr auto answer_timeout = std::chrono::minutes(2);

// What tells the bridge's own callers from others: the token, and the origin of the pages it serves.
struct BridgeAccess {
    std::string token;
    std::string origin;
};

struct BridgeRequest {
    std::string method;
    std::string path; // Without the query.
    std::string token; // Empty when the header is missing.
    std::optional<std::string> origin; // The calling page's origin, which a browser sends with a POST.
    std::vector<std::byte> body;
};

struct BridgeResponse {
    std::string_view status;
    std::string content_type;
    std::vector<std::byte> body;
    std::optional<std::string> policy;
    bool ends_program { false }; // Whether the program is asked to end once this answer is out.
};

BridgeResponse json_response(std::string_view status, const std::string& json_text)
{
    auto bytes = std::as_bytes(std::span(json_text));
    return { status, "application/json", { bytes.begin(), bytes.end() }, std::nullopt };
}

BridgeResponse error_response(std::string_view status, std::string_view text)
{
    return json_response(status, nlohmann::json { { "error", text } }.dump());
}

std::string without_line_end(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

Result<BridgeRequest> read_bridge_request(BufferedReader& reader)
{
    auto refused = [](RequestRefusal) { return std::string("the request could not be read"); };
    // 1. The request line: method, target, version.
    auto line = reader.read_line(line_limit).map_error(refused);
    TRY_ASSIGN(request_line, line);
    auto text = without_line_end(request_line);
    auto first_space = text.find(' ');
    auto second_space = text.find(' ', first_space + 1);
    if (first_space == std::string::npos || second_space == std::string::npos)
        return fail("not an HTTP request line");
    BridgeRequest request;
    request.method = text.substr(0, first_space);
    auto target = text.substr(first_space + 1, second_space - first_space - 1);
    request.path = target.substr(0, target.find('?'));
    // 2. The fields this bridge reads; the rest are skipped.
    std::uint64_t content_length = 0;
    for (std::size_t count = 0;; ++count) {
        if (count > header_limit)
            return fail("too many header fields");
        auto field_line = reader.read_line(line_limit).map_error(refused);
        TRY_ASSIGN(field, field_line);
        auto field_text = without_line_end(field);
        if (field_text.empty())
            break;
        auto colon = field_text.find(':');
        if (colon == std::string::npos)
            return fail("a header field without a colon");
        auto name = ascii_lower_case(std::string_view(field_text).substr(0, colon));
        auto value = std::string(trim_ascii_space(std::string_view(field_text).substr(colon + 1)));
        if (name == "x-kelvor-token")
            request.token = value;
        if (name == "origin")
            request.origin = value;
        if (name == "transfer-encoding")
            return fail("only bodies with a Content-Length are read");
        if (name == "content-length") {
            auto length = parse_decimal_u64(value);
            if (!length || *length > body_limit)
                return fail("a Content-Length that is not a number or too large");
            content_length = *length;
        }
    }
    // 3. The body, exactly as announced.
    auto body = reader.read_exact(static_cast<std::size_t>(content_length)).map_error(refused);
    TRY_ASSIGN(bytes, body);
    request.body = std::move(bytes);
    return request;
}

// The page's policy, but with the bridge's own origin allowed as a connection target: the window's
// bridge needs no network origin, this one is reached with fetch.
std::string bridge_policy(std::string_view policy)
{
    std::string text(policy);
    auto start = text.find("connect-src");
    if (start == std::string::npos)
        return text + "; connect-src 'self'";
    auto end = text.find(';', start);
    text.replace(start, end == std::string::npos ? std::string::npos : end - start, "connect-src 'self'");
    return text;
}

BridgeResponse serve_file(TestShell& shell, const std::string& path)
{
    auto config = shell.config();
    if (!config)
        return error_response("503 Service Unavailable", "the program is not running");
    auto asset = serve_asset(config->assets, bridge_policy(config->content_security_policy), path);
    if (!asset)
        return error_response("404 Not Found", "no such file");
    return { "200 OK", std::string(asset->content_type), std::move(asset->body), asset->content_security_policy };
}

std::string answer_json(const CommandAnswer& answer)
{
    using Kind = CommandAnswer::Kind;
    if (answer.kind == Kind::Json)
        return "{\"ok\":" + answer.text + "}";
    if (answer.kind == Kind::Bytes)
        return "{\"bytes\":\"" + base64_encode(answer.bytes) + "\"}";
    return nlohmann::json { { "error", answer.text } }.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The address of the page that made the call. A page served by this bridge stands for the program's own
// page, and so does a test program, which sends no origin; any other page is named as it is, for the
// delivery to refuse.
std::string calling_page(const BridgeRequest& request, std::string_view own_origin)
{
    if (!request.origin || *request.origin == own_origin)
        return std::string(app_origin) + "/index.html";
    return *request.origin;
}

BridgeResponse invoke(TestShell& shell, const BridgeRequest& request, std::string_view own_origin)
{
    // Read as the window's bridge reads its messages, and the arguments moved on, never copied: a publish
    // carries the deck and its view.
    auto body = std::string_view(reinterpret_cast<const char*>(request.body.data()), request.body.size());
    auto message = read_json(body);
    if (!message)
        return error_response("400 Bad Request", "the call could not be read: " + message.error());
    if (!message->is_object() || !message->contains("name") || !(*message)["name"].is_string())
        return error_response("400 Bad Request", "expected {\"name\": text, \"args\": object}");
    auto args = message->contains("args") ? std::move((*message)["args"]) : nlohmann::json::object();
    PendingAnswer pending;
    shell.dispatch(CommandCall { std::move((*message)["name"].get_ref<std::string&>()), std::move(args),
        WindowHandle { "main" }, calling_page(request, own_origin), pending.reply() });
    auto answer = pending.wait_for(answer_timeout);
    if (!answer)
        return error_response("504 Gateway Timeout", "the command gave no answer in time");
    return json_response("200 OK", answer_json(*answer));
}

BridgeResponse record(TestShell& shell)
{
    nlohmann::json state { { "operations", shell.operations() }, { "autostart", shell.autostart_on() } };
    return json_response("200 OK", state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

BridgeResponse script_dialogs(TestShell& shell, const BridgeRequest& request)
{
    auto answers = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr, false);
    if (!answers.is_array())
        return error_response("400 Bad Request", "expected a list of answers");
    for (const auto& answer : answers) {
        if (answer.is_string())
            shell.queue_pick_answer(std::optional<std::string>(answer.get<std::string>()));
        else if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
            shell.queue_pick_answer(fail(answer["error"].get<std::string>()));
        else
            shell.queue_pick_answer(std::optional<std::string> {});
    }
    return json_response("200 OK", "{}");
}

BridgeResponse route(TestShell& shell, const BridgeAccess& access, const BridgeRequest& request)
{
    // 1. The editor's files are the program's own public assets; a browser loads them without a token.
    if (request.method == "GET" && request.path != "/record")
        return serve_file(shell, request.path);
    // 2. Everything else reaches the program, so only a caller that read the token may ask.
    if (!equal_in_constant_time(request.token, access.token))
        return error_response("403 Forbidden", "a valid X-Kelvor-Token header is required");
    if (request.method == "GET")
        return record(shell);
    if (request.method != "POST")
        return error_response("405 Method Not Allowed", "GET or POST");
    if (request.path == "/invoke")
        return invoke(shell, request, access.origin);
    if (request.path == "/dialog")
        return script_dialogs(shell, request);
    if (request.path == "/quit") {
        auto response = json_response("200 OK", "{}");
        response.ends_program = true;
        return response;
    }
    return error_response("404 Not Found", "no such endpoint");
}

Result<void> write_response(const platform::Socket& writer, const BridgeResponse& response)
{
    std::string head = "HTTP/1.1 " + std::string(response.status) + "\r\n";
    head += "Content-Type: " + response.content_type + "\r\n";
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    if (response.policy)
        head += "Content-Security-Policy: " + *response.policy + "\r\n";
    head += "Connection: close\r\n\r\n";
    return platform::send_all(writer, std::as_bytes(std::span(head)), response.body);
}

void serve(TestShell& shell, const BridgeAccess& access, platform::Socket stream)
{
    // A failed read or write ends the connection; the test that sent it sees that as its failure.
    if (!platform::set_send_timeout(stream, bridge_times.io_timeout))
        return;
    auto writer = platform::duplicate(stream);
    if (!writer)
        return;
    SocketByteSource source { std::move(stream) };
    BufferedReader reader { source, bridge_times };
    auto request = read_bridge_request(reader);
    auto response = request ? route(shell, access, *request) : error_response("400 Bad Request", request.error());
    (void)write_response(*writer, response);
    // Only after the answer is out: an exit asked for earlier could end the process before it is sent.
    if (response.ends_program)
        shell.post([&shell] { shell.exit(0); });
}

}

Result<std::uint16_t> HttpBridge::start(TestShell& shell, std::string token, std::uint16_t port)
{
    // On 127.0.0.1 only, so that no other computer can reach the program through the bridge.
    constexpr platform::Ipv4Address loopback { { 127, 0, 0, 1 } };
    TRY_ASSIGN(listener, platform::listen_tcp(loopback, port, 16));
    TRY_ASSIGN(bound, platform::local_port(listener));
    BridgeAccess access { std::move(token), "http://127.0.0.1:" + std::to_string(bound) };
    // The shell lives until the process ends, and so do these threads.
    std::thread([&shell, access = std::move(access), listener = std::move(listener)] {
        while (true) {
            auto stream = platform::accept_connection(listener);
            if (!stream)
                continue;
            std::thread([&shell, access, stream = std::move(*stream)]() mutable {
                serve(shell, access, std::move(stream));
            }).detach();
        }
    }).detach();
    return bound;
}

}
