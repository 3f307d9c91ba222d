// The phone server alone, for the benchmarks in bench/: it listens on the given port (0: any free one) with
// the given pairing key, publishes one phone view (one page, or as many pages as make at least the given
// number of bytes), prints "port N" and serves until it is killed.
// Usage: phone_link_server <port> <key as 64 hex digits> [<view bytes>]
#include "server/listener.h"
#include "util/hex.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

using namespace kelvor;

std::optional<std::vector<std::byte>> key_from_hex(std::string_view text)
{
    if (text.size() != 64)
        return std::nullopt;
    std::vector<std::byte> key;
    for (std::size_t index = 0; index < 32; ++index) {
        const auto byte = decode_hex_pair(text, index);
        if (!byte)
            return std::nullopt;
        key.push_back(*byte);
    }
    return key;
}

// A full page of buttons, so that a full "/deck" answer is not trivially small.
std::string sample_page()
{
    std::string page = R"({"name":"Main","tiles":[)";
    for (int tile = 0; tile < 15; ++tile) {
        if (tile > 0)
            page += ",";
        page += R"({"id":"b)" + std::to_string(tile) + R"(","name":"Button )" + std::to_string(tile)
            + R"(","emoji":"","color":"#334455","icon":null})";
    }
    return page + "]}";
}

// One page, or as many as make at least `bytes`, as a large deck of pictures would.
std::string sample_view(std::size_t bytes)
{
    const std::string page = sample_page();
    std::string view = R"({"cols":5,"rows":3,"pages":[)" + page;
    while (view.size() + 2 < bytes)
        view += "," + page;
    return view + "]}";
}

}

int main(int argc, char** argv)
{
    std::uint16_t port = 0;
    const std::string_view port_text = argc > 1 ? argv[1] : "";
    const auto parsed = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    const auto key = argc > 2 ? key_from_hex(argv[2]) : std::nullopt;
    const std::size_t view_bytes = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
    if (argc < 3 || argc > 4 || parsed.ec != std::errc {} || !key) {
        std::fprintf(stderr, "usage: phone_link_server <port> <key as 64 hex digits> [<view bytes>]\n");
        return 2;
    }
    auto state = new_server_shared(
        *key, "0123456789abcdef0123456789abcdef", [](const std::string&) { return PressOutcome::ran(); });
    state->set_view(sample_view(view_bytes));
    const auto bound = start_server(state, port);
    if (!bound) {
        std::fprintf(stderr, "phone_link_server: %s\n", bound.error().c_str());
        return 1;
    }
    std::printf("port %u\n", static_cast<unsigned>(*bound));
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
