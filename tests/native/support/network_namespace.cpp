/*
 * Runs this test program again inside a fresh network namespace and collects what it prints.
 * run_in_network_namespace finds unshare flags that work on this machine, raises loopback and runs
 * the given ip commands. It then re-executes this binary with the probe in an environment variable
 * and sends the output to a temporary file. In the child, a static initializer reads that variable
 * before any test, runs the named probe, prints its lines and exits.
 */
#include "network_namespace.h"

#include "phone_client.h"
#include "place_siege.h"
#include "server/lan_address.h"
#include "server/listener.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

namespace kelvor::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* probe_variable = "KELVOR_NAMESPACE_PROBE";

std::string address_text(platform::Ipv4Address address)
{
    const auto& b = address.bytes;
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
}

std::optional<platform::Ipv4Address> parse_address(const std::string& text)
{
    platform::Ipv4Address address;
    unsigned parts[4] {};
    char end = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4)
        return std::nullopt;
    for (int index = 0; index < 4; ++index)
        address.bytes[index] = static_cast<std::uint8_t>(parts[index]);
    return address;
}

void probe_lan()
{
    const auto address = lan_ipv4();
    std::cout << "lan_ipv4 " << (address ? address_text(*address) : "none") << std::endl;
}

void probe_peers(std::istringstream& words)
{
    auto state = new_server_shared(
        test_key(), std::string(test_session), [](const std::string&) { return PressOutcome::ran(); });
    const auto port = start_server(state, 0);
    if (!port) {
        std::cout << "start_server failed: " << port.error() << std::endl;
        return;
    }
    for (std::string word; words >> word;) {
        const auto address = parse_address(word);
        auto socket = address ? platform::connect_tcp(*address, *port) : fail("bad address " + word);
        if (!socket) {
            std::cout << word << " cannot connect: " << socket.error() << std::endl;
            continue;
        }
        (void)platform::send_all(*socket, std::as_bytes(std::span(std::string_view("GET /hello HTTP/1.1\r\n\r\n"))));
        const auto answer = read_until_closed(*socket).bytes;
        // Only an answer that begins with a 200 status line prints "served"; any other answer, or
        // none, prints "refused".
        std::cout << word << (answer.starts_with("HTTP/1.1 200 OK\r\n") ? " served" : " refused") << std::endl;
    }
}

void probe_siege(std::istringstream& words)
{
    std::vector<platform::Ipv4Address> addresses;
    for (std::string word; words >> word;) {
        if (const auto address = parse_address(word))
            addresses.push_back(*address);
    }
    // The program's limits and the siege's gaps, all a tenth as long, so that the siege takes seconds
    // rather than a minute while every wait keeps its proportion to the others.
    const ConnectionTimes times { .request_deadline = 1000ms, .io_timeout = 1000ms };
    auto state = new_server_shared(
        test_key(), std::string(test_session), [](const std::string&) { return PressOutcome::ran(); });
    const auto port = start_server(state, 0, times);
    // The siege needs the phone's address and at least one more to spread the slow connections
    // over.
    if (!port || addresses.size() < 2) {
        std::cout << "siege cannot start" << std::endl;
        return;
    }
    const auto outcome = run_place_siege({ .port = *port,
        .state = state.get(),
        .key = test_key(),
        .phone = addresses.front(),
        .attackers = { addresses.begin() + 1, addresses.end() },
        .poll_gap = 50ms,
        .byte_gap = 100ms });
    std::cout << "paired " << (outcome.paired ? "yes" : "no") << "\nanswered " << outcome.answered << " of "
              << outcome.polls << std::endl;
}

// When this program was started as a probe, it runs the probe and ends before any test runs.
[[maybe_unused]] const bool probe_done = [] {
    const char* probe = std::getenv(probe_variable);
    if (!probe)
        return false;
    std::istringstream words { probe };
    std::string kind;
    words >> kind;
    if (kind == "lan")
        probe_lan();
    else if (kind == "peers")
        probe_peers(words);
    else if (kind == "siege")
        probe_siege(words);
    // Exiting here ends the child before gtest runs any test, so the output file holds only the
    // probe's lines.
    std::exit(0);
}();

}

std::optional<std::string> run_in_network_namespace(const std::vector<std::string>& setup, const std::string& probe)
{
    // As root a network namespace is enough; otherwise a user namespace maps us to root inside it.
    std::string flags;
    for (const std::string candidate : { "-n", "-r -n" }) {
        // A trial unshare of `true` tests each flag set in turn. If neither works, the caller gets
        // nothing and can skip.
        if (std::system(("unshare " + candidate + " true >/dev/null 2>&1").c_str()) == 0) {
            flags = candidate;
            break;
        }
    }
    if (flags.empty())
        return std::nullopt;
    // The child is this same binary, found through /proc/self/exe, so its static initializer sees
    // the probe variable.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    const auto output = std::filesystem::temp_directory_path()
        / ("kelvor-namespace-" + std::to_string(std::random_device()()) + ".txt");
    // A new namespace starts with its loopback link down, so that link is raised first. The steps
    // are joined by &&, so a failing setup command stops the chain before the probe runs.
    std::string script = "ip link set lo up";
    for (const auto& command : setup)
        script += " && " + command;
    // sh -c takes the first argument after the script as $0, here this binary's path, and exec
    // replaces the shell with it.
    script += " && exec \"$0\"";
    // The probe travels in the environment; its words are letters, digits, dots and spaces only.
    const std::string command = std::string(probe_variable) + "='" + probe + "' unshare " + flags + " sh -c '" + script
        + "' '" + self.string() + "' >'" + output.string() + "' 2>&1";
    // The output is read even when the command fails, so the test's failure message shows what the
    // child printed.
    const int status = std::system(command.c_str());
    std::ifstream file { output };
    std::ostringstream text;
    text << file.rdbuf();
    std::filesystem::remove(output);
    EXPECT_EQ(status, 0) << command << "\n" << text.str();
    return text.str();
}

}
