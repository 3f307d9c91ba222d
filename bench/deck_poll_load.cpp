// Load generator for bench/deck_poll: one client alternates the unsigned GET /hello and the signed
// GET /deck?have=<current revision>, one request per connection, for a fixed time, so that both meet the same
// conditions on a busy machine. Prints "hello_median_us hello_p99_us deck_median_us deck_p99_us failures".
// Usage: deck_poll_load <port> <seconds> <key as 64 hex digits>
#include "bench_client.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kelvor::bench;

namespace {

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: deck_poll_load <port> <seconds> <key hex>\n");
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const auto duration = std::chrono::seconds(std::atoi(argv[2]));
    const auto signer = make_signer(port, argv[3]);
    if (!signer) {
        std::fprintf(stderr, "deck_poll_load: cannot sign for the server on port %u\n", port);
        return 1;
    }
    const std::string deck = with_current_revision(port, *signer, "/deck?have=current");
    const std::string hello = "GET /hello HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n";

    std::vector<double> hello_us;
    std::vector<double> deck_us;
    std::uint64_t failures = 0;
    std::uint64_t next_nonce = 1;
    const auto until = Clock::now() + duration;
    while (Clock::now() < until) {
        for (const bool signed_poll : { false, true }) {
            const std::string request = signed_poll ? signer->request(deck, next_nonce++) : hello;
            const auto sent = Clock::now();
            const auto answer = exchange_once(port, request);
            const auto took = std::chrono::duration<double, std::micro>(Clock::now() - sent).count();
            if (!answer || !answer->starts_with("HTTP/1.1 200 ")) {
                failures += 1;
                continue;
            }
            (signed_poll ? deck_us : hello_us).push_back(took);
        }
    }
    std::printf("%.0f %.0f %.0f %.0f %llu\n", percentile(hello_us, 0.5), percentile(hello_us, 0.99),
        percentile(deck_us, 0.5), percentile(deck_us, 0.99), static_cast<unsigned long long>(failures));
    return 0;
}
