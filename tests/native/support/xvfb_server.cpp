#include "xvfb_server.h"

#include "poll_until.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kelvor::testing_x {
namespace {

// The display numbers that the servers here take, picked at random. A server started with -displayfd
// alone takes the lowest number free, and one that a test crashes is free until the test starts it again:
// another test's server would take it in between and keep the restart off its display. Such servers never
// climb this high, and people starting one by hand pick lower numbers.
constexpr int first_display_number = 1000;
constexpr int last_display_number = 59999;
// A number may be taken by a server of another test; the next try picks another.
constexpr int start_attempts = 8;
// How much of the server's own output a failure quotes: its last lines say why it ended.
constexpr std::size_t quoted_output_bytes = 400;

int random_display_number()
{
    static std::mt19937 generator { std::random_device {}() };
    return std::uniform_int_distribution<int>(first_display_number, last_display_number)(generator);
}

// The end of what the server wrote to `output`, for a failure note.
std::string output_tail(int output)
{
    off_t size = lseek(output, 0, SEEK_END);
    if (size <= 0)
        return "no output";
    off_t start = size > static_cast<off_t>(quoted_output_bytes) ? size - static_cast<off_t>(quoted_output_bytes) : 0;
    std::string text(static_cast<std::size_t>(size - start), '\0');
    auto count = pread(output, text.data(), text.size(), start);
    text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return text;
}

// The number that Xvfb writes to its -displayfd once it takes connections, or -1.
int read_display_number(int fd, std::chrono::milliseconds timeout)
{
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (text.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready { fd, POLLIN, 0 };
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return -1;
        char buffer[32];
        auto count = read(fd, buffer, sizeof buffer);
        if (count <= 0)
            return -1;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return std::atoi(text.c_str());
}

bool accepts_connections(const std::string& display_name)
{
    return testing_support::poll_until(
        [&] {
            Display* display = XOpenDisplay(display_name.c_str());
            if (!display)
                return false;
            XCloseDisplay(display);
            return true;
        },
        testing_support::patient_bound, std::chrono::milliseconds(20));
}

void stop(int process_id, int signal_number)
{
    kill(process_id, signal_number);
    int status = 0;
    waitpid(process_id, &status, 0);
}

// A server started and taking connections.
struct Launched {
    pid_t process_id { 0 };
    std::string display_name;
};

// Starts Xvfb on the display `number` and waits until it takes connections; nothing, with a note that
// quotes the server, when it cannot (another server holds the display, or it did not come up in time).
std::optional<Launched> launch(std::string& why_not, const std::string& without_extension, int number)
{
    const std::string display_name = ":" + std::to_string(number);
    // 1. A pipe for the display number, which the server writes to descriptor 3 once it is ready, and a
    //    file in memory for what it says, which a failure quotes.
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        why_not = "pipe2 failed";
        return std::nullopt;
    }
    int output = memfd_create("xvfb-output", MFD_CLOEXEC);
    if (output < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        why_not = "memfd_create failed";
        return std::nullopt;
    }
    // The write end moves above 3 first: dup2 onto the same descriptor would keep it close-on-exec.
    int write_end = fcntl(pipe_ends[1], F_DUPFD_CLOEXEC, 10);
    close(pipe_ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end, 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 2);
    // 2. The server: local connections only, no reset when the last client leaves (which would undo
    //    keyboard changes between two connections of one test), and no GLX, which only slows its start.
    std::vector<const char*> arguments = { "Xvfb", display_name.c_str(), "-displayfd", "3", "-nolisten", "tcp",
        "-noreset", "-extension", "GLX", "-screen", "0", "320x240x24" };
    if (!without_extension.empty())
        arguments.insert(arguments.end(), { "-extension", without_extension.c_str() });
    arguments.push_back(nullptr);
    pid_t process_id = 0;
    int spawned = posix_spawnp(&process_id, "Xvfb", &actions, nullptr, const_cast<char**>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(write_end);
    if (spawned != 0) {
        close(pipe_ends[0]);
        close(output);
        why_not = "cannot start Xvfb";
        return std::nullopt;
    }
    // 3. Ready once it names its display; a server that cannot have the display ends before that.
    bool ready = read_display_number(pipe_ends[0], testing_support::patient_bound) == number;
    close(pipe_ends[0]);
    if (!ready || !accepts_connections(display_name)) {
        stop(process_id, SIGTERM);
        why_not = "Xvfb did not come up on " + display_name + ": " + output_tail(output);
        close(output);
        return std::nullopt;
    }
    close(output);
    return Launched { process_id, display_name };
}

}

std::unique_ptr<XvfbServer> XvfbServer::start(std::string& why_not, const char* without_extension)
{
    std::string left_out = without_extension ? without_extension : "";
    for (int attempt = 0; attempt < start_attempts; ++attempt) {
        if (auto launched = launch(why_not, left_out, random_display_number()))
            return std::unique_ptr<XvfbServer>(new XvfbServer(launched->process_id, launched->display_name, left_out));
    }
    why_not = "no display of " + std::to_string(start_attempts) + " tried took a server; the last: " + why_not;
    return nullptr;
}

bool XvfbServer::restart(std::string& why_not)
{
    // The old server is gone once reaped; its display is ours to start again, and no other test's server
    // picks this number.
    kill_now();
    auto launched = launch(why_not, m_without_extension, std::atoi(m_display_name.c_str() + 1));
    if (!launched)
        return false;
    m_process_id = launched->process_id;
    return true;
}

XvfbServer::XvfbServer(int process_id, std::string display_name, std::string without_extension)
    : m_process_id(process_id)
    , m_display_name(std::move(display_name))
    , m_without_extension(std::move(without_extension))
{
}

XvfbServer::~XvfbServer()
{
    if (m_process_id > 0)
        stop(m_process_id, SIGTERM);
}

void XvfbServer::kill_now()
{
    if (m_process_id > 0)
        stop(m_process_id, SIGKILL);
    m_process_id = 0;
}

ScopedDisplay::ScopedDisplay(const char* display_name)
    : m_had_display(std::getenv("DISPLAY") != nullptr)
    , m_previous(m_had_display ? std::getenv("DISPLAY") : "")
{
    if (display_name)
        setenv("DISPLAY", display_name, 1);
    else
        unsetenv("DISPLAY");
}

ScopedDisplay::~ScopedDisplay()
{
    if (m_had_display)
        setenv("DISPLAY", m_previous.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}
