// Load generator for bench/phone_link: a number of clients each make one request per connection, as the
// phone does, for a fixed time, and it prints the requests per second and the median and 99th-percentile
// latency of the answered ones. Signed requests get a fresh nonce and time each, signed under the key.
// Usage: phone_link_load <port> <target> <clients> <seconds> [<key as 64 hex digits> [<body>]]
// With a key, <target> is signed as a GET; "/deck?have=current" asks with the server's current revision.
// With a body as well, it is a signed POST of that body (a press: "/press" and the button id).
#include "bench_client.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kelvor::bench;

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
        target = with_current_revision(port, *signer, target);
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
