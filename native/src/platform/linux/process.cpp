#include "platform/process.h"

#include "platform/linux/file_descriptor.h"
#include "platform/system_error.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kelvor::platform {
namespace {

// The standard streams' numbers. A pipe end that landed on one of them (because this process was started
// with it closed) would be overwritten or closed by the child's own set-up, so pipe ends live above them.
constexpr int first_free_descriptor = 3;

Result<FileDescriptor> above_standard_streams(FileDescriptor descriptor)
{
    if (descriptor.get() >= first_free_descriptor)
        return descriptor;
    FileDescriptor moved { ::fcntl(descriptor.get(), F_DUPFD_CLOEXEC, first_free_descriptor) };
    if (!moved.valid())
        return fail(last_system_error_text());
    return moved;
}

struct Pipe {
    FileDescriptor read_end;
    FileDescriptor write_end;
};

// Both ends close on exec, so a child started by another thread at the same moment cannot inherit them
// and hold this pipe open after our own child has ended.
Result<Pipe> open_pipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return fail(last_system_error_text());
    FileDescriptor read_end { ends[0] };
    FileDescriptor write_end { ends[1] };
    TRY_ASSIGN(safe_read_end, above_standard_streams(std::move(read_end)));
    TRY_ASSIGN(safe_write_end, above_standard_streams(std::move(write_end)));
    return Pipe { std::move(safe_read_end), std::move(safe_write_end) };
}

// The child's descriptors: the null device in and for errors, the pipe out, and nothing else of ours.
class SpawnActions {
public:
    explicit SpawnActions(int output)
    {
        ::posix_spawn_file_actions_init(&m_actions);
        add(output);
    }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    int status() const { return m_status; }
    const posix_spawn_file_actions_t* get() const { return &m_actions; }

private:
    void add(int output)
    {
        // Descriptors that other code left open without close-on-exec are closed too: curl has no use for
        // this program's sockets and files.
        int results[] = {
            ::posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
            ::posix_spawn_file_actions_adddup2(&m_actions, output, STDOUT_FILENO),
            ::posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0),
            ::posix_spawn_file_actions_addclosefrom_np(&m_actions, first_free_descriptor),
        };
        for (int result : results)
            if (result != 0 && m_status == 0)
                m_status = result;
    }

    posix_spawn_file_actions_t m_actions;
    int m_status { 0 };
};

// The child starts with every signal at its default and none blocked, whatever this program ignores or
// blocks on the calling thread; otherwise an ignored SIGPIPE would be inherited, for one.
class SpawnAttributes {
public:
    SpawnAttributes()
    {
        ::posix_spawnattr_init(&m_attributes);
        sigset_t none;
        sigset_t all;
        ::sigemptyset(&none);
        ::sigfillset(&all);
        ::posix_spawnattr_setsigmask(&m_attributes, &none);
        ::posix_spawnattr_setsigdefault(&m_attributes, &all);
        ::posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

class LinuxOutputProcess final : public OutputProcess {
public:
    LinuxOutputProcess(pid_t child, FileDescriptor output)
        : m_child(child)
        , m_output(std::move(output))
    {
    }
    ~LinuxOutputProcess() override
    {
        if (m_reaped)
            return;
        terminate();
        (void)wait(); // Nothing is left to report to; the wait only keeps the child from lingering.
    }

    Result<std::size_t> read_output(std::span<std::byte> buffer) override
    {
        const auto count = retry_on_interrupt([&] { return ::read(m_output.get(), buffer.data(), buffer.size()); });
        if (count < 0)
            return fail(last_system_error_text());
        return static_cast<std::size_t>(count);
    }

    void close_output() override { m_output = FileDescriptor {}; }

    // The child is not reaped yet, so its process id cannot have been handed to another process.
    void terminate() override
    {
        if (!m_reaped)
            (void)::kill(m_child, SIGKILL); // A child that has already ended makes this fail; that is fine.
    }

    Result<ProcessExit> wait() override
    {
        if (m_reaped)
            return m_exit;
        int status = 0;
        if (retry_on_interrupt([&] { return ::waitpid(m_child, &status, 0); }) < 0)
            return fail(last_system_error_text());
        m_reaped = true;
        m_exit = ProcessExit { WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt };
        return m_exit;
    }

private:
    pid_t m_child;
    FileDescriptor m_output;
    bool m_reaped { false };
    ProcessExit m_exit;
};

}

Result<std::unique_ptr<OutputProcess>> OutputProcess::start(
    const std::string& program, std::span<const std::string> arguments)
{
    // 1. The argument vector: the program's name, then each argument as it stands, then the end mark.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // 2. The pipe for the child's output, and what the child's descriptors and signals become.
    TRY_ASSIGN(pipe, open_pipe());
    SpawnActions actions { pipe.write_end.get() };
    if (actions.status() != 0)
        return fail(system_error_text(actions.status()));
    SpawnAttributes attributes;
    // 3. posix_spawn runs the program itself, never a shell, and reports a failed exec as its result.
    pid_t child = 0;
    const int result = ::posix_spawn(&child, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (result != 0)
        return fail(system_error_text(result));
    // 4. Our copy of the write end closes here, so the output ends when the child's copy does.
    return std::make_unique<LinuxOutputProcess>(child, std::move(pipe.read_end));
}

std::string curl_program()
{
    return "/usr/bin/curl";
}

}
