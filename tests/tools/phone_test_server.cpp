// The real phone server for the phone page's browser tests, with a pairing key, a view and press outcomes
// of the test's choosing. One run of this program is one run of the program on the computer: a new
// session and a new clock. A test restarts "the computer" by ending this program and starting it again.
//
//   phone_test_server [--key HEX] [--port N]
//
// It prints "port N" once it listens, then reads commands from standard input, one a line, and answers
// each with "ok" (or "error <why>"):
//   view TEXT                 publishes TEXT as the phone view (raising the revision)
//   key HEX                   replaces the pairing key (64 hex digits, or nothing for no key)
//   answer ID STATUS [TEXT]   a press of ID gives STATUS: 200 (ran), 404 (no such button) or 409 with TEXT
//   idle SECONDS              moves the server's monotonic clock on by SECONDS at once, as if that long had
//                             passed without a request
// Every press prints "press ID"; an id without an answer gives 404. The program ends with its input.
#include "server/listener.h"
#include "server/press_outcome.h"
#include "server/server_shared.h"
#include "util/hex.h"
#include "util/result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kelvor::PressOutcome;
using kelvor::Result;

// Connection threads print presses while the main thread answers commands; lines must not mix.
std::mutex output_lock;

void say(const std::string& line)
{
    std::lock_guard lock(output_lock);
    std::cout << line << '\n' << std::flush;
}

// The outcome a press of each button id gives, as the test set it.
class PressBook {
public:
    void set(const std::string& id, PressOutcome outcome)
    {
        std::lock_guard lock(m_lock);
        m_outcomes.insert_or_assign(id, std::move(outcome));
    }

    PressOutcome press(const std::string& id)
    {
        say("press " + id);
        std::lock_guard lock(m_lock);
        const auto found = m_outcomes.find(id);
        return found == m_outcomes.end() ? PressOutcome::no_such_button() : found->second;
    }

private:
    std::mutex m_lock;
    std::map<std::string, PressOutcome> m_outcomes;
};

Result<std::vector<std::byte>> key_from_hex(std::string_view text)
{
    if (text.size() % 2 != 0)
        return kelvor::fail("a key needs an even number of hex digits");
    std::vector<std::byte> key;
    for (std::size_t index = 0; index < text.size() / 2; index++) {
        const auto byte = kelvor::decode_hex_pair(text, index);
        if (!byte)
            return kelvor::fail("a key is written in hex digits");
        key.push_back(*byte);
    }
    return key;
}

std::string new_session()
{
    std::random_device device;
    std::vector<std::byte> bytes(16);
    for (auto& byte : bytes)
        byte = static_cast<std::byte>(device() & 0xff);
    return kelvor::hex_encode(bytes);
}

Result<PressOutcome> outcome_of(std::string_view status, std::string message)
{
    if (status == "200")
        return PressOutcome::ran();
    if (status == "404")
        return PressOutcome::no_such_button();
    if (status == "409")
        return PressOutcome::action_failed(std::move(message));
    return kelvor::fail("the press answers are 200, 404 and 409");
}

// The first word of `line` and the rest after one space.
std::pair<std::string, std::string> split_word(const std::string& line)
{
    const auto space = line.find(' ');
    if (space == std::string::npos)
        return { line, "" };
    return { line.substr(0, space), line.substr(space + 1) };
}

// The server's monotonic clock, which a test can move on at once.
class MovableClock {
public:
    std::chrono::steady_clock::time_point now() const
    {
        return std::chrono::steady_clock::now() + std::chrono::seconds(m_ahead.load());
    }
    void move_on(std::int64_t seconds) { m_ahead += seconds; }

private:
    std::atomic<std::int64_t> m_ahead { 0 };
};

Result<void> run_command(const std::string& line, kelvor::ServerShared& state, PressBook& book, MovableClock& clock)
{
    const auto [command, rest] = split_word(line);
    if (command == "idle") {
        const auto seconds = std::strtoll(rest.c_str(), nullptr, 10);
        if (seconds <= 0)
            return kelvor::fail("idle takes a number of seconds");
        clock.move_on(seconds);
        return {};
    }
    if (command == "view") {
        state.set_view(rest);
        return {};
    }
    if (command == "key") {
        TRY_ASSIGN(key, key_from_hex(rest));
        state.set_key(std::move(key));
        return {};
    }
    if (command == "answer") {
        const auto [id, after_id] = split_word(rest);
        const auto [status, message] = split_word(after_id);
        TRY_ASSIGN(outcome, outcome_of(status, message));
        book.set(id, std::move(outcome));
        return {};
    }
    return kelvor::fail("unknown command: " + command);
}

struct Options {
    std::vector<std::byte> key;
    std::uint16_t port { 0 };
};

Result<Options> read_options(int argc, char** argv)
{
    Options options;
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string_view name = argv[index];
        if (name == "--key") {
            TRY_ASSIGN(key, key_from_hex(argv[index + 1]));
            options.key = std::move(key);
        } else if (name == "--port") {
            options.port = static_cast<std::uint16_t>(std::strtoul(argv[index + 1], nullptr, 10));
        } else {
            return kelvor::fail("unknown option: " + std::string(name));
        }
    }
    if (argc % 2 == 0)
        return kelvor::fail("every option takes a value");
    return options;
}

}

int main(int argc, char** argv)
{
    auto options = read_options(argc, argv);
    if (!options) {
        std::cerr << "phone_test_server: " << options.error() << '\n';
        return 2;
    }
    auto book = std::make_shared<PressBook>();
    auto clock = std::make_shared<MovableClock>();
    auto state = kelvor::new_server_shared(
        options->key, new_session(), [book](const std::string& id) { return book->press(id); },
        [clock] { return clock->now(); });
    const auto port = kelvor::start_server(state, options->port);
    if (!port) {
        std::cerr << "phone_test_server: " << port.error() << '\n';
        return 1;
    }
    say("port " + std::to_string(*port));
    for (std::string line; std::getline(std::cin, line);) {
        const auto done = run_command(line, *state, *book, *clock);
        say(done ? std::string("ok") : "error " + done.error());
    }
    return 0;
}
