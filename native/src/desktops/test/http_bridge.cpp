#include "desktops/test/http_bridge.h"

#include "config/app_origin.h"
#include "config/asset_serving.h"
#include "desktops/test/pending_answer.h"
#include "server/request_reader.h"
#include "server/request_target.h"
#include "server/socket_byte_source.h"
#include "util/base64.h"
#include "util/constant_time.h"
#include "util/json_reader.h"
#include "util/json_string.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <thread>

namespace kelvor {

namespace {

// A test's requests are few but may be large: a publish carries two texts of up to 20 MiB, escaped. A
// browser's head, with its cookies and client hints, is larger than the phone's.
constexpr ConnectionTimes bridge_times { std::chrono::seconds(60), std::chrono::seconds(30) };
constexpr RequestLimits bridge_limits { 64 * 1024, 128ull * 1024 * 1024 };
// The slowest command a test waits for is a download or a dialog the test answers late.
constexpr auto answer_timeout = std::chrono::minutes(2);
// A request that took longer than this on our side is told on standard error, which the test suites pass
// on: a test that waited in vain then shows whether the program had the request, and where it stayed.
constexpr auto slow_request = std::chrono::seconds(10);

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

// The request as the bridge uses it: the path without the query, and the two fields that tell callers apart.
BridgeRequest bridge_request(Request request)
{
    BridgeRequest bridge;
    bridge.method = std::move(request.head.method);
    bridge.path = std::string(split_target(request.head.target).first);
    bridge.token = std::string(last_field(request.head, "x-kelvor-token").value_or(""));
    if (auto origin = last_field(request.head, "origin"))
        bridge.origin = std::string(*origin);
    bridge.body = std::move(request.body);
    return bridge;
}

BridgeResponse refusal_response(RequestRefusal refusal)
{
    if (refusal == RequestRefusal::ContentTooLarge)
        return error_response("413 Content Too Large", "the body is larger than the bridge reads");
    return error_response("400 Bad Request", "the request could not be read");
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
    if (answer.kind == Kind::Text)
        return "{\"ok\":" + ascii_json_string(answer.text) + "}";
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

double seconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void serve(TestShell& shell, const BridgeAccess& access, platform::Socket stream,
    std::chrono::steady_clock::time_point accepted)
{
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    // A failed read or write ends the connection; the test that sent it sees that as its failure.
    if (!platform::set_send_timeout(stream, bridge_times.io_timeout))
        return;
    auto writer = platform::duplicate(stream);
    if (!writer)
        return;
    SocketByteSource source { std::move(stream) };
    auto request = read_request(source, bridge_times, bridge_limits);
    if (!request && request.error() == RequestRefusal::CloseSilently)
        return;
    const auto read = Clock::now();
    const std::string what = request ? request->head.method + " " + request->head.target : "a refused request";
    auto response
        = request ? route(shell, access, bridge_request(std::move(*request))) : refusal_response(request.error());
    const auto answered = Clock::now();
    (void)write_response(*writer, response);
    // A browser may open a connection long before it sends on it, so the wait for the bytes alone is no
    // delay of ours.
    const auto sent = Clock::now();
    if (started - accepted > slow_request || sent - read > slow_request)
        (void)std::fprintf(stderr,
            "kelvor-test-shell: %s was slow: its thread started %.1f s after the connection came, its bytes "
            "were read %.1f s later, its answer was ready %.1f s after that and sent %.1f s after that\n",
            what.c_str(), seconds_between(accepted, started), seconds_between(started, read),
            seconds_between(read, answered), seconds_between(answered, sent));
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
    // The accepting thread lives until the process ends, so it only refers to the shell; each request's
    // thread holds it while it serves, and one that comes after the run has ended is closed unanswered.
    std::weak_ptr<TestShell> weak_shell = std::static_pointer_cast<TestShell>(shell.shared_from_this());
    std::thread([weak_shell = std::move(weak_shell), access = std::move(access), listener = std::move(listener)] {
        while (true) {
            auto stream = platform::accept_connection(listener);
            const auto accepted = std::chrono::steady_clock::now();
            if (!stream) {
                if (stream.error().is_shortage)
                    std::this_thread::sleep_for(platform::accept_shortage_pause);
                continue;
            }
            auto held = weak_shell.lock();
            if (!held)
                continue;
            std::thread([held = std::move(held), access, stream = std::move(*stream), accepted]() mutable {
                serve(*held, access, std::move(stream), accepted);
            }).detach();
        }
    }).detach();
    return bound;
}

}
