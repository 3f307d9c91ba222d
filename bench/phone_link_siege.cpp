// The connection-place attack, for bench/phone_link_siege: the phone server runs in this process, 30 slow
// peers hold what places they can get, and a paired phone polls the signed "/deck" 100 times, 500 ms apart.
// Runs twice: every slow peer from the first attacker address, then the slow peers spread over all of them.
// Prints how many of the phone's polls were answered in each run. Every address must be this computer's
// own (bench/phone_link_siege puts them on the loopback of a network namespace of its own).
// Usage: phone_link_siege <phone address> <attacker address> [<attacker address> ...]
#include "place_siege.h"
#include "server/listener.h"

#include <cstdio>
#include <string>

namespace {

using namespace kelvor;

std::optional<platform::Ipv4Address> parse_address(const char* text)
{
    unsigned parts[4] {};
    char end = 0;
    if (std::sscanf(text, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4)
        return std::nullopt;
    platform::Ipv4Address address;
    for (int index = 0; index < 4; ++index)
        address.bytes[index] = static_cast<std::uint8_t>(parts[index]);
    return address;
}

}

int main(int argc, char** argv)
{
    std::vector<platform::Ipv4Address> addresses;
    for (int index = 1; index < argc; ++index) {
        const auto address = parse_address(argv[index]);
        if (!address) {
            std::fprintf(stderr, "phone_link_siege: not an IPv4 address: %s\n", argv[index]);
            return 2;
        }
        addresses.push_back(*address);
    }
    if (addresses.size() < 2) {
        std::fprintf(stderr, "usage: phone_link_siege <phone address> <attacker address> [...]\n");
        return 2;
    }
    const std::vector<std::byte> key(32, std::byte { 0x6b });
    auto state = new_server_shared(
        key, "0123456789abcdef0123456789abcdef", [](const std::string&) { return PressOutcome::ran(); });
    const auto port = start_server(state, 0);
    if (!port) {
        std::fprintf(stderr, "phone_link_siege: %s\n", port.error().c_str());
        return 1;
    }
    const std::vector<platform::Ipv4Address> attackers(addresses.begin() + 1, addresses.end());
    const std::vector<std::vector<platform::Ipv4Address>> runs = { { attackers.front() }, attackers };
    for (const auto& from : runs) {
        const test::PlaceSiege siege {
            .port = *port, .state = state.get(), .key = key, .phone = addresses.front(), .attackers = from
        };
        const auto outcome = test::run_place_siege(siege);
        std::printf("30 slow connections from %zu address(es): the phone's polls answered: %zu of %zu%s\n", from.size(),
            outcome.answered, outcome.polls, outcome.paired ? "" : " (its pairing request failed)");
        std::fflush(stdout);
    }
    return 0;
}
