#include "server/listener.h"

#include "network_namespace.h"
#include "phone_client.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kelvor {
namespace {

using namespace std::chrono_literals;

const std::string hello = "GET /hello HTTP/1.1\r\n\r\n";

std::shared_ptr<ServerShared> new_state()
{
    return new_server_shared(
        test::test_key(), std::string(test::test_session), [](const std::string&) { return PressOutcome::ran(); });
}

bool is_hello_answer(const std::string& answer)
{
    return answer.starts_with("HTTP/1.1 200 OK\r\n");
}

constexpr std::string_view no_thread_error = "pthread_create: Resource temporarily unavailable (os error 11)";

// Threads for a server whose system lets it start `allowed` of them and refuses every one after that,
// with a record of what the server was told about its link.
struct RationedThreads {
    explicit RationedThreads(int allowed)
        : left(std::make_shared<std::atomic<int>>(allowed))
    {
    }

    ServerThreads threads()
    {
        auto start = [left = left](void (*run)(void*), void* argument, std::size_t stack_bytes) -> Result<void> {
            if (left->fetch_sub(1) <= 0)
                return fail(std::string(no_thread_error));
            return platform::start_os_thread(run, argument, stack_bytes);
        };
        auto told = [reports = reports](const std::string& reason) {
            std::lock_guard guard { reports->lock };
            reports->reasons.push_back(reason);
        };
        return ServerThreads { start, told };
    }

    std::vector<std::string> reasons() const
    {
        std::lock_guard guard { reports->lock };
        return reports->reasons;
    }

    struct Reports {
        std::mutex lock;
        std::vector<std::string> reasons;
    };
    std::shared_ptr<std::atomic<int>> left;
    std::shared_ptr<Reports> reports { std::make_shared<Reports>() };
};

// Whether connections to `port` are refused within a few seconds: nothing listens there any more.
bool becomes_refused(std::uint16_t port)
{
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        if (!platform::connect_tcp(platform::Ipv4Address { { 127, 0, 0, 1 } }, port))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(StartServer, ListensOnTheGivenPortWhenItIsFree)
{
    // A port the system just handed out and took back is free.
    auto probe = platform::listen_tcp(0, 1);
    ASSERT_TRUE(probe.has_value()) << probe.error();
    const auto free_port = platform::local_port(*probe).value();
    probe->close();
    auto state = new_state();
    const auto port = start_server(state, free_port);
    ASSERT_TRUE(port.has_value()) << port.error();
    EXPECT_EQ(*port, free_port);
    EXPECT_TRUE(is_hello_answer(test::exchange(*port, hello)));
}

TEST(StartServer, FallsBackToAPortTheSystemChoosesWhenTheGivenOneIsTaken)
{
    auto holder = platform::listen_tcp(0, 1);
    ASSERT_TRUE(holder.has_value()) << holder.error();
    const auto taken = platform::local_port(*holder).value();
    auto state = new_state();
    const auto port = start_server(state, taken);
    ASSERT_TRUE(port.has_value()) << port.error();
    EXPECT_NE(*port, taken);
    EXPECT_NE(*port, 0);
    EXPECT_TRUE(is_hello_answer(test::exchange(*port, hello)));
    EXPECT_EQ(state->active_connections.load(), 0u);
}

TEST(AcceptLoop, ThisComputerHoldsNoMorePlacesThanAnyPeer)
{
    auto state = new_state();
    const auto port = test::start_test_server(state);
    // 1. Connections from this computer that send nothing hold every place that one peer may have.
    std::vector<platform::Socket> held;
    for (std::size_t index = 0; index < places_per_address; ++index)
        held.push_back(test::connect_to(port));
    test::wait_for_active_connections(*state, places_per_address);
    // 2. The next one is closed at once, without a byte, and does not count.
    const auto extra = test::connect_to(port);
    EXPECT_EQ(test::read_until_closed(extra).bytes, "");
    EXPECT_EQ(state->active_connections.load(), places_per_address);
    // 3. When one of them finishes, a new connection is served again.
    test::send_text(held.front(), hello);
    EXPECT_TRUE(is_hello_answer(test::read_until_closed(held.front()).bytes));
    test::wait_for_active_connections(*state, places_per_address - 1);
    EXPECT_TRUE(is_hello_answer(test::exchange(port, hello)));
    // 4. The rest, closed by the peer mid-request, free their places too.
    held.clear();
    test::wait_for_active_connections(*state, 0);
}

TEST(AcceptLoop, ConnectionsThatFailMidRequestFreeTheirPlaces)
{
    auto state = new_state();
    const auto port = test::start_test_server(state);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<platform::Socket> failing;
        for (std::size_t index = 0; index < places_per_address; ++index) {
            failing.push_back(test::connect_to(port));
            test::send_text(failing.back(), "GET /hel");
        }
        test::wait_for_active_connections(*state, places_per_address);
        failing.clear();
        test::wait_for_active_connections(*state, 0);
    }
    EXPECT_TRUE(is_hello_answer(test::exchange(port, hello)));
}

TEST(AcceptLoop, APlaceIsFreeBeforeItsConnectionCloses)
{
    auto state = new_state();
    // The held connections must outlast the whole run, however slow the machine.
    const auto port = test::start_test_server(state, { .request_deadline = 120s, .io_timeout = 120s });
    std::vector<platform::Socket> held;
    for (std::size_t index = 0; index + 1 < places_per_address; ++index)
        held.push_back(test::connect_to(port));
    test::wait_for_active_connections(*state, places_per_address - 1);
    // A client that opens its next connection as soon as the last one closed always finds the one place
    // free, of its share, that its last connection held.
    std::size_t answered = 0;
    for (int request = 0; request < 200; ++request) {
        if (is_hello_answer(test::exchange(port, hello)))
            answered += 1;
    }
    EXPECT_EQ(answered, 200u);
    EXPECT_EQ(state->active_connections.load(), places_per_address - 1);
}

// A paired phone at 192.168.77.5 polls while 30 slow connections that never finish their request hold
// what places they can get, from one address or spread over three. The two sieges run at the same time,
// each in a namespace of its own. Gives what each probe printed; nothing when namespaces are not allowed.
std::optional<std::pair<std::string, std::string>> run_sieges()
{
    const std::string phone = "192.168.77.5";
    const std::vector<std::string> attackers = { "192.168.77.10", "192.168.77.11", "192.168.77.12" };
    std::vector<std::string> setup;
    for (const auto& address : { phone, attackers[0], attackers[1], attackers[2] })
        setup.push_back("ip addr add " + address + "/32 dev lo");
    auto from_one = std::async(std::launch::async,
        [&] { return test::run_in_network_namespace(setup, "siege " + phone + " " + attackers[0]); });
    auto from_three = test::run_in_network_namespace(
        setup, "siege " + phone + " " + attackers[0] + " " + attackers[1] + " " + attackers[2]);
    auto from_one_printed = from_one.get();
    if (!from_one_printed || !from_three)
        return std::nullopt;
    return std::pair { *from_one_printed, *from_three };
}

// The polls answered, out of 100, from what a siege probe printed; -1 when it printed something else.
int polls_answered(const std::string& printed)
{
    int answered = -1;
    int polls = 0;
    if (std::sscanf(printed.c_str(), "paired yes\nanswered %d of %d", &answered, &polls) != 2 || polls != 100)
        return -1;
    return answered;
}

TEST(AcceptLoop, SlowPeersWithoutTheKeyCannotLockAPairedPhoneOut)
{
    const auto printed = run_sieges();
    if (!printed)
        GTEST_SKIP() << "this machine lets the test make no network namespace";
    EXPECT_GE(polls_answered(printed->first), 95) << "slow connections from one address:\n" << printed->first;
    EXPECT_GE(polls_answered(printed->second), 95) << "slow connections from three addresses:\n" << printed->second;
}

TEST(AcceptLoop, ServesOnlyLoopbackPrivateAndLinkLocalPeers)
{
    // Each address sits on the loopback of a namespace of the test's own, so a connection to it comes
    // from it, and nothing leaves the namespace.
    const std::vector<std::string> addresses = { "127.0.0.1", "10.1.2.3", "172.16.0.1", "172.31.255.254", "192.168.0.5",
        "169.254.10.20", "172.15.0.1", "172.32.0.1", "192.169.0.1", "169.253.0.1", "100.64.0.1", "203.0.113.7" };
    std::vector<std::string> setup;
    std::string probe = "peers";
    for (const auto& address : addresses) {
        if (address != "127.0.0.1")
            setup.push_back("ip addr add " + address + "/32 dev lo");
        probe += " " + address;
    }
    const auto printed = test::run_in_network_namespace(setup, probe);
    if (!printed)
        GTEST_SKIP() << "this machine lets the test make no network namespace";
    EXPECT_EQ(*printed,
        "127.0.0.1 served\n10.1.2.3 served\n172.16.0.1 served\n172.31.255.254 served\n192.168.0.5 served\n"
        "169.254.10.20 served\n172.15.0.1 refused\n172.32.0.1 refused\n192.169.0.1 refused\n"
        "169.253.0.1 refused\n100.64.0.1 refused\n203.0.113.7 refused\n");
}

TEST(StartServer, AnAcceptThreadThatCannotStartTakesTheLinkDownAndSaysWhy)
{
    auto state = new_state();
    RationedThreads rationed { 0 };
    const auto port = start_server(state, 0, {}, rationed.threads());
    ASSERT_FALSE(port.has_value());
    EXPECT_EQ(port.error(), no_thread_error);
    const auto reason = "the phone server could not start its thread: " + std::string(no_thread_error);
    EXPECT_EQ(state->link_down(), reason);
    EXPECT_EQ(rationed.reasons(), std::vector<std::string> { reason });
}

TEST(AcceptLoop, AConnectionThreadThatCannotStartTakesTheLinkDownAndClosesTheListener)
{
    // The accept thread and one connection's thread start; the second connection's does not.
    auto state = new_state();
    RationedThreads rationed { 2 };
    const auto port = start_server(state, 0, {}, rationed.threads());
    ASSERT_TRUE(port.has_value()) << port.error();
    EXPECT_TRUE(is_hello_answer(test::exchange(*port, hello)));
    EXPECT_EQ(state->link_down(), std::nullopt);
    // The connection that gets no thread is closed unanswered, and frees its place.
    EXPECT_EQ(test::read_until_closed(test::connect_to(*port)).bytes, "");
    EXPECT_TRUE(becomes_refused(*port));
    const auto reason = "the phone server could not start a thread: " + std::string(no_thread_error);
    EXPECT_EQ(state->link_down(), reason);
    EXPECT_EQ(rationed.reasons(), std::vector<std::string> { reason });
    EXPECT_EQ(state->active_connections.load(), 0u);
}

}
}

namespace kelvor {
namespace {

constexpr const char* shortage_probe_variable = "KELVOR_ACCEPT_SHORTAGE_PROBE";

// The probe: a server in a process whose every descriptor is taken. It prints "port N", then obeys its
// input line by line: "free N" closes N of the descriptors it took.
// It runs while the program's statics are made, before the standard streams are sure to be, so it prints
// with `dprintf`.
[[noreturn]] void run_shortage_probe()
{
    auto state = new_state();
    const auto port = start_server(state, 0);
    if (!port) {
        dprintf(STDOUT_FILENO, "start_server failed: %s\n", port.error().c_str());
        std::_Exit(1);
    }
    constexpr int descriptors = 64;
    const rlimit limit { descriptors, descriptors };
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        std::_Exit(1);
    std::vector<int> taken;
    for (int fd = dup(2); fd >= 0; fd = dup(2))
        taken.push_back(fd);
    dprintf(STDOUT_FILENO, "port %u\n", static_cast<unsigned>(*port));
    std::array<char, 64> line {};
    for (FILE* input = fdopen(STDIN_FILENO, "r"); input && std::fgets(line.data(), line.size(), input);) {
        if (std::string_view(line.data()).starts_with("free ")) {
            for (int count = std::atoi(line.data() + 5); count > 0 && !taken.empty(); --count) {
                close(taken.back());
                taken.pop_back();
            }
            dprintf(STDOUT_FILENO, "ok\n");
        }
    }
    std::_Exit(0);
}

[[maybe_unused]] const bool shortage_probe_done = [] {
    if (std::getenv(shortage_probe_variable))
        run_shortage_probe();
    return false;
}();

// This test program, started again as the shortage probe, with pipes to its input and output.
class ShortageProbe {
public:
    ShortageProbe()
    {
        int input[2];
        int output[2];
        EXPECT_EQ(pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(output, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::vector<std::string> environment { std::string(shortage_probe_variable) + "=1" };
        for (char** variable = environ; *variable; ++variable)
            environment.emplace_back(*variable);
        std::vector<char*> pointers;
        for (auto& variable : environment)
            pointers.push_back(variable.data());
        pointers.push_back(nullptr);
        char* arguments[] = { const_cast<char*>(self.c_str()), nullptr };
        EXPECT_EQ(posix_spawn(&m_pid, self.c_str(), &actions, nullptr, arguments, pointers.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        m_input = input[1];
        m_output = fdopen(output[0], "r");
    }
    ShortageProbe(const ShortageProbe&) = delete;
    ShortageProbe& operator=(const ShortageProbe&) = delete;
    ~ShortageProbe()
    {
        close(m_input);
        fclose(m_output);
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

    // The next line it printed, without its line end.
    std::string line()
    {
        char text[256] {};
        if (!fgets(text, sizeof text, m_output))
            return "(the probe ended)";
        std::string read { text };
        if (read.ends_with('\n'))
            read.pop_back();
        return read;
    }
    std::string ask(const std::string& command)
    {
        const std::string sent = command + "\n";
        EXPECT_EQ(write(m_input, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
        return line();
    }
    // The processor time the probe has used so far, user and system together.
    std::chrono::milliseconds processor_time() const
    {
        std::ifstream file { "/proc/" + std::to_string(m_pid) + "/stat" };
        std::string text { std::istreambuf_iterator<char>(file), {} };
        // Fields after the command's closing parenthesis: state is field 3, utime 14 and stime 15.
        std::istringstream fields { text.substr(text.rfind(')') + 2) };
        std::string field;
        long long ticks = 0;
        for (int index = 3; index <= 15 && fields >> field; ++index) {
            if (index >= 14)
                ticks += std::stoll(field);
        }
        return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
    }

private:
    pid_t m_pid { 0 };
    int m_input { -1 };
    FILE* m_output { nullptr };
};

// With every descriptor taken, a waiting connection cannot be accepted. The accept thread must not spin on
// the failure, which would keep a core busy for as long as the shortage lasts, and must take the connection
// once descriptors come free. (Which place it frees meanwhile is the places' own test.)
TEST(AcceptLoop, WaitsOutAShortageOfDescriptors)
{
    ShortageProbe probe;
    const std::string ready = probe.line();
    std::uint16_t port = 0;
    ASSERT_EQ(std::sscanf(ready.c_str(), "port %hu", &port), 1) << ready;
    // 1. A connection that the server has no descriptor for: the accept thread waits rather than spins.
    //    Spinning, it takes a whole core, or its share of one on a busy machine; waiting, next to nothing.
    const auto waiting = test::connect_to(port);
    test::send_text(waiting, hello);
    const auto before = probe.processor_time();
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1s);
    const auto used = probe.processor_time() - before;
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_LT(used * 20, elapsed) << "processor time of the probe in " << elapsed.count() << " ms: " << used.count()
                                  << " ms";
    // 2. Descriptors come free: the waiting connection is served.
    EXPECT_EQ(probe.ask("free 8"), "ok");
    EXPECT_TRUE(is_hello_answer(test::read_until_closed(waiting).bytes));
}

}
}
