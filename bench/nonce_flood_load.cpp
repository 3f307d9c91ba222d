// Load generator for bench/nonce_flood: clients send signed requests, one per connection, with a fresh nonce
// each, until the server remembers a given number of nonces (every request accepted in the last 40 s), then
// for a few seconds more. Prints "first_rps later_rps remembered later_from_s failures": the accepted
// requests per second in the first seconds of the flood, and in the seconds after `remembered` nonces were
// reached at `later_from_s`. When the flood cannot reach that many in time, the later window is its last
// seconds and `remembered` says how many nonces the server held then.
// Usage: nonce_flood_load <port> <target> <clients> <key hex> <nonces> <window seconds> <max seconds>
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

namespace {

// The server forgets a nonce 40 s after it accepted it.
constexpr double nonce_memory_s = 40;

std::size_t count_between(const std::vector<double>& sorted, double from, double to)
{
    return static_cast<std::size_t>(
        std::lower_bound(sorted.begin(), sorted.end(), to) - std::lower_bound(sorted.begin(), sorted.end(), from));
}

}

int main(int argc, char** argv)
{
    if (argc != 8) {
        std::fprintf(
            stderr, "usage: nonce_flood_load <port> <target> <clients> <key hex> <nonces> <window s> <max s>\n");
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    const int clients = std::atoi(argv[3]);
    const auto signer = make_signer(port, argv[4]);
    const auto nonces = std::strtoull(argv[5], nullptr, 10);
    const double window_s = std::atof(argv[6]);
    const double max_s = std::atof(argv[7]);
    if (!signer) {
        std::fprintf(stderr, "nonce_flood_load: cannot sign for the server on port %u\n", port);
        return 1;
    }
    const std::string target = with_current_revision(port, *signer, argv[2]);

    std::mutex lock;
    std::vector<double> accepted_at; // Seconds since the start, one per accepted request.
    std::atomic<std::uint64_t> accepted { 0 };
    std::atomic<std::uint64_t> failures { 0 };
    std::atomic<std::uint64_t> next_nonce { 1 };
    std::atomic<bool> stop { false };
    const auto started = Clock::now();
    auto seconds_since_start = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    std::vector<std::thread> threads;
    for (int client = 0; client < clients; ++client) {
        threads.emplace_back([&] {
            std::vector<double> mine;
            while (!stop.load()) {
                const auto answer = exchange_once(port, signer->request(target, next_nonce++));
                if (!answer || !answer->starts_with("HTTP/1.1 200 ")) {
                    failures += 1;
                    continue;
                }
                mine.push_back(seconds_since_start());
                accepted += 1;
            }
            std::lock_guard guard { lock };
            accepted_at.insert(accepted_at.end(), mine.begin(), mine.end());
        });
    }
    // The later window starts once the server holds `nonces` (all accepted so far, while under 40 s).
    double later_from = -1;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double now = seconds_since_start();
        if (later_from < 0 && accepted.load() >= nonces && now < nonce_memory_s)
            later_from = now;
        if ((later_from >= 0 && now >= later_from + window_s) || now >= max_s)
            break;
    }
    stop = true;
    for (auto& thread : threads)
        thread.join();
    std::sort(accepted_at.begin(), accepted_at.end());
    const double ended = accepted_at.empty() ? 0 : accepted_at.back();
    if (later_from < 0)
        later_from = ended - window_s;
    const auto first = count_between(accepted_at, 0, window_s);
    const auto later = count_between(accepted_at, later_from, later_from + window_s);
    const auto remembered = count_between(accepted_at, later_from - nonce_memory_s, later_from);
    std::printf("%.0f %.0f %zu %.1f %llu\n", first / window_s, later / window_s, remembered, later_from,
        static_cast<unsigned long long>(failures.load()));
    return 0;
}
