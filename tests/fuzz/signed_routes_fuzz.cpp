// Routes arbitrary requests that carry the right signature, so that what lies behind the check is reached:
// the "/deck" query and the "/press" body.
//
// Input: one flag byte, then the method, the target and the body, separated by line feeds (the body may
// hold line feeds of its own). Flags:
//   bit 0: spoil the signature, so the request must be refused and nothing may run;
//   bit 1: send the same request a second time, which must be refused as a replay;
//   bits 2 and 3: how many views were published before the request (0 to 3).
// The press stand-in answers by the button id's first byte: "r" ran, "f" failed with the id as its
// sentence, anything else is no such button.
#include "server/phone_files.h"
#include "server/request_target.h"
#include "server/routes.h"
#include "signed_input.h"
#include "util/json_reader.h"
#include "util/utf8.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kelvor;
using fuzz::fixed_key;
using fuzz::take_field;

constexpr std::uint64_t server_time = 50000;
const std::string session = "0123456789abcdef0123456789abcdef";
const std::string nonce = "00112233445566778899aabbccddeeff";

struct Exchange {
    std::string status;
    std::string content_type;
    std::string body;
};

struct Seen {
    std::vector<std::string> presses;
    int signed_requests { 0 };
};

void check(bool holds)
{
    if (!holds)
        std::abort();
}

std::string view_text(int publish)
{
    return R"({"publish":)" + std::to_string(publish) + R"(,"pages":[{"name":"Main"}]})";
}

PressOutcome stand_in_press(Seen& seen, const std::string& id)
{
    seen.presses.push_back(id);
    if (id.starts_with('r'))
        return PressOutcome::ran();
    if (id.starts_with('f'))
        return PressOutcome::action_failed(id);
    return PressOutcome::no_such_button();
}

Exchange route(ServerShared& state, const RequestHead& head, std::string_view body, Seen& seen)
{
    auto response = route_request(state, head, std::as_bytes(std::span(body)), [&seen] { seen.signed_requests += 1; });
    std::string bytes;
    for (auto piece : response.body().pieces)
        bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    const std::string answer_head = response_head(response.status, response.content_type, bytes.size());
    check(answer_head.starts_with("HTTP/1.1 ") && answer_head.ends_with("\r\n\r\n"));
    return { std::string(response.status), std::string(response.content_type), std::move(bytes) };
}

void check_plain(const Exchange& exchange, std::string_view status)
{
    check(exchange.status == status && exchange.body == status && exchange.content_type == content_type_text);
}

void check_press(const Exchange& exchange, const Seen& seen, std::string_view body)
{
    check(seen.presses.size() == 1);
    const std::string& id = seen.presses.front();
    check(id == utf8_lossy(std::as_bytes(std::span(body))) && is_valid_utf8(id));
    if (is_valid_utf8(body))
        check(id == body);
    if (id.starts_with('r'))
        check(exchange.status == status_ok && exchange.body == "{}" && exchange.content_type == content_type_json);
    else if (id.starts_with('f'))
        check(exchange.status == status_conflict && exchange.body == id && exchange.content_type == content_type_text);
    else
        check_plain(exchange, status_not_found);
}

void check_deck(const Exchange& exchange, std::string_view query, int publishes)
{
    check(exchange.status == status_ok && exchange.content_type == content_type_json);
    auto answer = read_json(exchange.body);
    check(answer && answer->is_object() && answer->value("rev", -1) == publishes);
    if (query == "have=" + std::to_string(publishes)) {
        check(answer->size() == 1);
        return;
    }
    auto view = read_json(publishes == 0 ? "null" : view_text(publishes));
    check(answer->size() == 2 && answer->contains("deck") && view && (*answer)["deck"].dump() == view->dump());
}

void check_unsigned(const Exchange& exchange, const RequestHead& head, std::string_view path)
{
    const bool is_get = head.method == "GET";
    if (is_get && path == "/hello") {
        auto answer = read_json(exchange.body);
        check(exchange.status == status_ok && answer && answer->is_object() && answer->value("session", "") == session
            && answer->value("now", std::uint64_t { 0 }) == server_time);
        return;
    }
    // A page answer is one of the embedded files, whole; the page itself is always there.
    if (exchange.status == status_ok) {
        check(is_get);
        bool is_page_file = false;
        for (const auto& file : phone_files()) {
            is_page_file = is_page_file
                || (exchange.body.size() == file.bytes.size()
                    && std::memcmp(exchange.body.data(), file.bytes.data(), file.bytes.size()) == 0);
        }
        check(is_page_file);
        return;
    }
    check(!(is_get && path == "/"));
    check_plain(exchange, status_not_found);
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    // 1. The request, signed as the paired phone signs it, at the server's own time.
    RequestHead head;
    head.method = take_field(rest);
    head.target = take_field(rest);
    const std::string_view body = rest;
    head.content_length = body.size();
    head.time = std::to_string(server_time);
    head.nonce = nonce;
    head.sign = fuzz::phone_signature(session, head, body);
    if (flags & 0x01)
        head.sign->front() = head.sign->front() == '0' ? '1' : '0';

    // 2. A fresh state each time, whose clock reads `server_time`, with the views published so far.
    Seen seen;
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    auto state = new_server_shared(
        fixed_key(), session, [&seen](const std::string& id) { return stand_in_press(seen, id); },
        [now] { return *now; });
    *now += std::chrono::milliseconds(server_time);
    const int publishes = (flags >> 2) & 0x03;
    for (int publish = 1; publish <= publishes; ++publish)
        state->set_view(view_text(publish));

    // 3. Route it, and hold the answer to what the route promises.
    const auto exchange = route(*state, head, body, seen);
    const auto [path, query] = split_target(head.target);
    const bool is_press = head.method == "POST" && path == "/press";
    const bool is_deck = head.method == "GET" && path == "/deck";
    if (!is_press && !is_deck) {
        check(seen.presses.empty() && seen.signed_requests == 0);
        check_unsigned(exchange, head, path);
        return 0;
    }
    if (flags & 0x01) {
        check(seen.presses.empty() && seen.signed_requests == 0);
        check_plain(exchange, status_unauthorized);
        return 0;
    }
    check(seen.signed_requests == 1);
    if (is_press)
        check_press(exchange, seen, body);
    else
        check_deck(exchange, query, publishes);

    // 4. The same request again is a replay: refused, and nothing runs twice.
    if (flags & 0x02) {
        check_plain(route(*state, head, body, seen), status_unauthorized);
        check(seen.signed_requests == 1 && seen.presses.size() == (is_press ? 1u : 0u));
    }
    return 0;
}
