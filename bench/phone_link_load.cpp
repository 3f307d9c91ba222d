// Load generator for bench/phone_link: a number of clients each make one request per connection, as the
// phone does, for a fixed time, and it prints the requests per second and the median and 99th-percentile
// latency of the answered ones. Signed requests get a fresh nonce and time each, signed under the key.
// Usage: phone_link_load <port> <target> <clients> <seconds> [<key as 64 hex digits> [<body>]]
// With a key, <target> is signed as a GET; "/deck?have=current" asks with the server's current revision.
// With a body as well, it is a signed POST of that body (a press: "/press" and the button id).
#include "platform/socket.h"
#include "server/sha256.h"
#include "util/hex.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kelvor;
using Clock = std::chrono::steady_clock;

constexpr platform::Ipv4Address loopback { { 127, 0, 0, 1 } };

// The whole answer to one request on a new connection, or nothing when the exchange failed.
std::optional<std::string> exchange_once(std::uint16_t port, const std::string& request)
{
    auto socket = platform::connect_tcp(loopback, port);
    if (!socket || !platform::send_all(*socket, std::as_bytes(std::span(request))))
        return std::nullopt;
    std::string answer;
    std::array<std::byte, 32768> buffer {};
    for (;;) {
        const auto count = platform::receive_some(*socket, buffer, std::chrono::seconds(10));
        if (!count || !*count)
            return std::nullopt;
        if (**count == 0)
            return answer;
        answer.append(reinterpret_cast<const char*>(buffer.data()), **count);
    }
}

std::string body_of(const std::string& answer)
{
    return answer.substr(answer.find("\r\n\r\n") + 4);
}

// A member's number in a compact JSON text, as the server writes them.
std::uint64_t number_member(const std::string& json, const std::string& name)
{
    const auto at = json.find("\"" + name + "\":");
    return at == std::string::npos ? 0 : std::strtoull(json.c_str() + at + name.size() + 3, nullptr, 10);
}

struct Signer {
    std::vector<std::byte> key;
    std::string session;
    std::uint64_t server_ms_at_start { 0 };
    Clock::time_point start;
    // Tells this run's nonces from an earlier run's against the same server.
    std::uint64_t run { static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()) };

    std::string request(const std::string& target, std::uint64_t unique, const std::string& body = {}) const
    {
        const std::string method = body.empty() ? "GET" : "POST";
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        const std::string time = std::to_string(server_ms_at_start + static_cast<std::uint64_t>(elapsed));
        char nonce[33];
        std::snprintf(nonce, sizeof nonce, "%016llx%016llx", static_cast<unsigned long long>(run),
            static_cast<unsigned long long>(unique));
        const std::string text = session + "\n" + method + "\n" + target + "\n" + time + "\n" + nonce + "\n" + body;
        const std::string sign = hex_encode(hmac_sha256(key, std::as_bytes(std::span(text))));
        return method + " " + target + " HTTP/1.1\r\nHost: bench\r\nX-Kv-Time: " + time + "\r\nX-Kv-Nonce: " + nonce
            + "\r\nX-Kv-Sign: " + sign + "\r\nContent-Length: " + std::to_string(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
    }
};

std::optional<Signer> make_signer(std::uint16_t port, const char* key_hex)
{
    const std::string_view text = key_hex;
    Signer signer;
    for (std::size_t index = 0; index < text.size() / 2; ++index) {
        const auto byte = decode_hex_pair(text, index);
        if (!byte)
            return std::nullopt;
        signer.key.push_back(*byte);
    }
    const auto hello = exchange_once(port, "GET /hello HTTP/1.1\r\n\r\n");
    if (!hello)
        return std::nullopt;
    const std::string body = body_of(*hello);
    const auto session_at = body.find("\"session\":\"");
    if (session_at == std::string::npos)
        return std::nullopt;
    signer.session = body.substr(session_at + 11, 32);
    signer.server_ms_at_start = number_member(body, "now");
    signer.start = Clock::now();
    return signer;
}

}

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr, "usage: phone_link_load <port> <target> <clients> <seconds> [<key hex> [<body>]]\n");
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    std::string target = argv[2];
    const int clients = std::atoi(argv[3]);
    const auto duration = std::chrono::seconds(std::atoi(argv[4]));
    std::optional<Signer> signer;
    const std::string body = argc == 7 ? argv[6] : "";
    if (argc >= 6) {
        signer = make_signer(port, argv[5]);
        if (!signer) {
            std::fprintf(stderr, "phone_link_load: cannot sign for the server on port %u\n", port);
            return 1;
        }
        if (target.ends_with("have=current")) {
            const auto full = exchange_once(port, signer->request(target.substr(0, target.find('?')), 0));
            target.replace(target.size() - 7, 7, std::to_string(full ? number_member(body_of(*full), "rev") : 0));
        }
    }
    const std::string plain_request = "GET " + target + " HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n";

    std::mutex lock;
    std::vector<double> latencies_us;
    // Failures: no answer at all (closed at the connection limit, or an error), or another status.
    std::atomic<std::uint64_t> failures { 0 };
    std::atomic<bool> reported_status { false };
    std::atomic<std::uint64_t> next_nonce { 1 };
    const auto started = Clock::now();
    const auto until = started + duration;
    std::vector<std::thread> threads;
    for (int client = 0; client < clients; ++client) {
        threads.emplace_back([&] {
            std::vector<double> mine;
            while (Clock::now() < until) {
                const std::string request = signer ? signer->request(target, next_nonce++, body) : plain_request;
                const auto sent = Clock::now();
                const auto answer = exchange_once(port, request);
                const auto took = std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
                if (answer && answer->starts_with("HTTP/1.1 200 ")) {
                    mine.push_back(took);
                    continue;
                }
                failures += 1;
                if (answer && !answer->empty() && !reported_status.exchange(true))
                    std::fprintf(
                        stderr, "phone_link_load: answered %s\n", answer->substr(0, answer->find('\r')).c_str());
            }
            std::lock_guard guard { lock };
            latencies_us.insert(latencies_us.end(), mine.begin(), mine.end());
        });
    }
    for (auto& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::sort(latencies_us.begin(), latencies_us.end());
    auto percentile = [&](double share) {
        return latencies_us.empty() ? 0.0 : latencies_us[static_cast<std::size_t>(share * (latencies_us.size() - 1))];
    };
    std::printf("%.0f %.0f %.0f %llu %llu\n", latencies_us.size() / seconds, percentile(0.5), percentile(0.99),
        static_cast<unsigned long long>(latencies_us.size()), static_cast<unsigned long long>(failures.load()));
    return 0;
}
