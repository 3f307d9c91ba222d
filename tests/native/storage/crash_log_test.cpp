#include "storage/crash_log.h"

#include "app/blocking_pool.h"
#include "phone_client.h"
#include "platform/serial_jobs.h"
#include "platform/thread.h"
#include "server/server_shared.h"
#include "temporary_environment.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kelvor {
namespace {

using testing_support::read_text;
using testing_support::TemporaryHome;
using testing_support::write_text;

namespace fs = std::filesystem;

// fatal() called from a line that the tests know, so that they can find it in the record.
constexpr int fail_to_start_line = __LINE__ + 3;
[[noreturn]] void fail_to_start()
{
    fatal("Kelvor could not start: no display\nsecond line");
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, text.size()) << "the log must end with a line feed: " << text;
    return lines;
}

bool is_decimal(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The nobody user, to which a test that runs as root drops so that file permissions hold for it.
constexpr uid_t nobody = 65534;

class CrashLogTest : public testing::Test {
protected:
    // The dying child is forked from this process, so it sees this test's TMPDIR and folders. (The
    // "threadsafe" style would start the test afresh in a new process, with a temporary folder of its own.)
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "fast");
        fs::create_directories(m_home.temp());
    }
    fs::path log() const { return m_home.temp() / "kelvor-error.log"; }

    TemporaryHome m_home;
};

TEST_F(CrashLogTest, RecordFormat)
{
    struct Case {
        std::optional<std::string_view> message;
        std::string tail;
    };
    const Case cases[] = {
        { std::nullopt, "src/app/setup.cpp:12:7\n" },
        { "one line", "src/app/setup.cpp:12:7:\none line\n" },
        { "Failed to setup app: two\nlines", "src/app/setup.cpp:12:7:\nFailed to setup app: two\nlines\n" },
    };
    std::optional<std::string> first_lead_in;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        fs::remove(log());
        write_error_log({ "src/app/setup.cpp", 12, 7 }, c.message);
        auto content = read_text(log());
        ASSERT_TRUE(content.ends_with(c.tail)) << content;
        // Before the location there is only the lead-in, on the same line, the same for every record.
        auto lead_in = content.substr(0, content.size() - c.tail.size());
        EXPECT_EQ(lead_in.find('\n'), std::string::npos) << content;
        EXPECT_EQ(lead_in, first_lead_in.value_or(lead_in));
        first_lead_in = lead_in;
    }
}

TEST_F(CrashLogTest, RecordsAreAppendedInOrderToAPrivateFile)
{
    write_error_log({ "first.cpp", 1, 2 }, "first");
    EXPECT_EQ(fs::status(log()).permissions(), fs::perms(0600));
    auto once = read_text(log());

    write_text(log(), "earlier content\n" + once);
    write_error_log({ "second.cpp", 3, 4 }, std::nullopt);
    write_error_log({ "third.cpp", 5, 6 }, "third");
    auto lines = lines_of(read_text(log()));
    ASSERT_EQ(lines.size(), 6u) << read_text(log());
    EXPECT_EQ(lines[0], "earlier content");
    EXPECT_TRUE(lines[1].ends_with("first.cpp:1:2:"));
    EXPECT_EQ(lines[2], "first");
    EXPECT_TRUE(lines[3].ends_with("second.cpp:3:4"));
    EXPECT_TRUE(lines[4].ends_with("third.cpp:5:6:"));
    EXPECT_EQ(lines[5], "third");
}

TEST_F(CrashLogTest, AnErrorTheProgramSurvivesIsRecordedAtItsCallerAndTheCallerGoesOn)
{
    constexpr int line = __LINE__ + 1;
    log_error("the phone server could not start its thread");
    auto lines = lines_of(read_text(log()));
    ASSERT_EQ(lines.size(), 2u) << read_text(log());
    EXPECT_NE(lines[0].find("crash_log_test.cpp:" + std::to_string(line) + ":"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "the phone server could not start its thread");
}

TEST_F(CrashLogTest, FatalLogsTheCallerAndAbortsOnce)
{
    struct Case {
        const char* name;
        void (*crash)();
    };
    const Case cases[] = {
        { "fatal", [] { fail_to_start(); } },
        // The abort after the record must not reach the signal handler and log a second record.
        { "fatal with handlers", [] { install_crash_log(), fail_to_start(); } },
        // No thread can end alone: a fatal error on any thread ends the process.
        { "fatal on another thread", [] { std::thread(fail_to_start).join(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log());
        EXPECT_EXIT(c.crash(), testing::KilledBySignal(SIGABRT), "");

        auto lines = lines_of(read_text(log()));
        ASSERT_EQ(lines.size(), 3u) << read_text(log());
        auto location = std::string(__FILE__) + ":" + std::to_string(fail_to_start_line) + ":";
        auto at = lines[0].find(location);
        ASSERT_NE(at, std::string::npos) << lines[0];
        auto column = std::string_view(lines[0]).substr(at + location.size());
        ASSERT_TRUE(column.ends_with(":")) << lines[0];
        EXPECT_TRUE(is_decimal(column.substr(0, column.size() - 1))) << lines[0];
        EXPECT_EQ(lines[1], "Kelvor could not start: no display");
        EXPECT_EQ(lines[2], "second line");
    }
}

TEST_F(CrashLogTest, UncaughtExceptionLeavesOneRecord)
{
    struct Case {
        const char* name;
        void (*crash)();
        std::vector<std::string> message_lines;
    };
    const Case cases[] = {
        { "standard exception",
            [] {
                try {
                    throw std::runtime_error("boom\nand more");
                } catch (...) {
                    std::terminate();
                }
            },
            { "boom", "and more" } },
        { "exception leaving a thread", [] { std::thread([] { throw std::logic_error("worker"); }).join(); },
            { "worker" } },
        { "terminate without an exception", [] { std::terminate(); }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log());
        EXPECT_EXIT((install_crash_log(), c.crash()), testing::KilledBySignal(SIGABRT), "");

        auto lines = lines_of(read_text(log()));
        ASSERT_EQ(lines.size(), 1 + c.message_lines.size()) << read_text(log());
        EXPECT_EQ(lines[0].ends_with(":"), !c.message_lines.empty()) << lines[0];
        EXPECT_EQ(std::vector(lines.begin() + 1, lines.end()), c.message_lines);
    }
}

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KELVOR_UNDER_THREAD_SANITIZER
#endif
#endif

#ifdef KELVOR_UNDER_THREAD_SANITIZER
// ThreadSanitizer takes every signal through a handler of its own first, and after a stack overflow
// that handler has no stack left to run on; the program as shipped is not built this way.
constexpr bool handles_stack_overflow = false;
#else
constexpr bool handles_stack_overflow = true;
#endif

volatile int keep_going = 1;

int recurse_forever(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    // The addition after the call keeps the compiler from turning the recursion into a loop.
    return keep_going ? recurse_forever(depth + 1) + frame[0] : 0;
}

TEST_F(CrashLogTest, CrashSignalsLeaveARecordAndKeepTheirDefaultEnd)
{
    struct Case {
        const char* name;
        void (*crash)();
        int signal;
        bool skipped = false;
    };
    const Case cases[] = {
        { "SIGSEGV raised", [] { std::raise(SIGSEGV); }, SIGSEGV },
        { "SIGSEGV from a null pointer",
            [] {
                volatile int* volatile pointer = nullptr;
                *pointer = 1;
            },
            SIGSEGV },
        { "SIGSEGV from a stack overflow", [] { (void)recurse_forever(0); }, SIGSEGV, !handles_stack_overflow },
        { "SIGBUS raised", [] { std::raise(SIGBUS); }, SIGBUS },
        { "SIGFPE raised", [] { std::raise(SIGFPE); }, SIGFPE },
        { "SIGILL raised", [] { std::raise(SIGILL); }, SIGILL },
        { "SIGABRT from abort", [] { std::abort(); }, SIGABRT },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.skipped)
            continue;
        fs::remove(log());
        EXPECT_EXIT((install_crash_log(), c.crash()), testing::KilledBySignal(c.signal), "");

        auto lines = lines_of(read_text(log()));
        ASSERT_EQ(lines.size(), 2u) << read_text(log());
        EXPECT_TRUE(lines[0].ends_with(":")) << lines[0];
        auto signal_name = std::string_view(c.name).substr(0, std::string_view(c.name).find(' '));
        EXPECT_NE(lines[1].find(signal_name), std::string::npos) << lines[1];
    }
}

// A child that waits here has started a thread that is about to crash; the bound only keeps a child whose
// thread never crashes from hanging the test, which then fails on its exit code.
[[noreturn]] void wait_for_the_crash(const char* what)
{
    std::this_thread::sleep_for(std::chrono::seconds(60));
    std::fprintf(stderr, "no crash came from %s\n", what);
    std::_Exit(99);
}

void overflow_on_a_connection_thread()
{
    auto state = new_server_shared(test::test_key(), std::string(test::test_session), [](const std::string&) {
        (void)recurse_forever(0);
        return PressOutcome::ran();
    });
    const auto port = test::start_test_server(state);
    (void)test::exchange(port, test::signed_request_now(*state, test::test_key(), "POST", "/press", "b1"));
    wait_for_the_crash("the connection thread");
}

// Every thread of the program has a spare stack of its own for the crash handler: a stack overflow on any of
// them leaves its record too.
TEST_F(CrashLogTest, AStackOverflowOnAnyThreadOfTheProgramLeavesARecord)
{
    if (!handles_stack_overflow)
        GTEST_SKIP() << "a stack overflow cannot reach the handler under this sanitizer";
    struct Case {
        const char* name;
        void (*crash)();
    };
    const Case cases[] = {
        { "a phone connection's thread", overflow_on_a_connection_thread },
        { "a blocking job's thread",
            [] {
                start_blocking_job(
                    "a deep job", [] { (void)recurse_forever(0); }, [](const std::string&) {});
                wait_for_the_crash("the blocking job");
            } },
        { "the thread of serial jobs",
            [] {
                platform::SerialJobs jobs;
                jobs.add([] { (void)recurse_forever(0); });
                jobs.wait_until_idle();
            } },
        { "a thread that is waited for",
            [] { (void)platform::run_on_thread_with_stack(1024 * 1024, [] { (void)recurse_forever(0); }); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log());
        EXPECT_EXIT((install_crash_log(), c.crash()), testing::KilledBySignal(SIGSEGV), "");

        auto lines = lines_of(read_text(log()));
        ASSERT_EQ(lines.size(), 2u) << read_text(log());
        EXPECT_TRUE(lines[1].starts_with("received signal SIGSEGV at ")) << lines[1];
    }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool under_sanitizers = true;
#else
constexpr bool under_sanitizers = false;
#endif
#else
constexpr bool under_sanitizers = false;
#endif

// Faults at known lines of known functions, for the record's place to name.
constexpr int bad_write_line = __LINE__ + 4;
[[gnu::noinline]] void write_to_a_bad_address()
{
    auto* volatile pointer = reinterpret_cast<volatile int*>(0x10);
    *pointer = 1;
}

[[gnu::noinline]] void call_through_a_null_pointer()
{
    void (*volatile function)() = nullptr;
    function();
}

// What addr2line says of `offset` in `program`: the function's name, then its file and line.
std::vector<std::string> resolve(const fs::path& program, std::string_view offset)
{
    const auto command = "addr2line -f -C -e '" + program.string() + "' 0x" + std::string(offset);
    std::unique_ptr<FILE, int (*)(FILE*)> output(::popen(command.c_str(), "r"), ::pclose);
    if (!output)
        return {};
    std::string text;
    std::array<char, 4096> buffer;
    while (auto count = std::fread(buffer.data(), 1, buffer.size(), output.get()))
        text.append(buffer.data(), count);
    return lines_of(text);
}

// A fault of an instruction names the module and the offset that addr2line turns into the faulting line, and
// the address that the instruction touched; a signal sent by a call has no place to name.
TEST_F(CrashLogTest, AFaultNamesWhereItHappenedAndWhatItTouched)
{
    const auto program = fs::read_symlink("/proc/self/exe");
    const auto source_line = "tests/native/storage/crash_log_test.cpp:" + std::to_string(bad_write_line);
    struct Case {
        const char* name;
        void (*crash)();
        int signal;
        std::string pattern; // The second line of the record.
        std::string function; // What the offset resolves to, when the place has one.
        std::string line;
    };
    const Case cases[] = {
        { "a write to a bad address", write_to_a_bad_address, SIGSEGV,
            "received signal SIGSEGV at " + program.filename().string() + R"(\+0x([0-9a-f]+) \(fault address 0x10\))",
            "write_to_a_bad_address", source_line },
        // No module holds address 0, so the place is the address alone. Under the sanitizers, their check of
        // the function called reads address 0 first, from the program's own code.
        { "a call through a null pointer", call_through_a_null_pointer, SIGSEGV,
            std::string(R"(received signal SIGSEGV at )")
                + (under_sanitizers ? program.filename().string() + R"(\+0x[0-9a-f]+)" : "0x0")
                + R"( \(fault address 0x0\))",
            "", "" },
        { "a signal that a call raised", [] { std::raise(SIGBUS); }, SIGBUS, "received signal SIGBUS", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log());
        EXPECT_EXIT((install_crash_log(), c.crash()), testing::KilledBySignal(c.signal), "");

        auto lines = lines_of(read_text(log()));
        ASSERT_EQ(lines.size(), 2u) << read_text(log());
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[1], match, std::regex(c.pattern))) << lines[1];
        if (c.function.empty())
            continue;
        auto resolved = resolve(program, match[1].str());
        ASSERT_EQ(resolved.size(), 2u) << "addr2line found nothing for " << lines[1];
        EXPECT_NE(resolved[0].find(c.function), std::string::npos) << resolved[0];
        // The line is named by its path relative to the build, without the folder that the build ran in
        // (how far up the path leads depends on how the compiler was given the file).
        const auto file_line = std::string_view(resolved[1]);
        EXPECT_FALSE(file_line.starts_with("/")) << resolved[1];
        EXPECT_NE(file_line.find(c.line), std::string_view::npos) << resolved[1];
        EXPECT_TRUE(file_line.starts_with("./") || file_line.starts_with("../") || file_line.starts_with(c.line))
            << resolved[1];
    }
}

TEST_F(CrashLogTest, ReadOnlyLogIsLeftAsItIs)
{
    // Root may write to any file, so as root the file is given to nobody and the dying child becomes
    // nobody before the fatal error; the writable row shows that this alone does not stop the record.
    const bool as_root = ::geteuid() == 0;
    for (bool read_only : { true, false }) {
        SCOPED_TRACE(read_only ? "read-only" : "writable");
        write_text(log(), "kept\n");
        fs::permissions(log(), fs::perms(read_only ? 0444 : 0644));
        if (as_root) {
            fs::permissions(m_home.temp(), fs::perms(0777));
            ASSERT_EQ(::chown(log().c_str(), nobody, nobody), 0);
        }
        auto crash = [as_root] {
            if (as_root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                std::_Exit(3);
            fail_to_start();
        };
        EXPECT_EXIT(crash(), testing::KilledBySignal(SIGABRT), "");

        auto content = read_text(log());
        if (read_only)
            EXPECT_EQ(content, "kept\n");
        else
            EXPECT_TRUE(content.starts_with("kept\n") && content.size() > 5) << content;
        fs::remove(log());
    }
}

TEST_F(CrashLogTest, LogThatCannotBeOpenedSafelyGetsNothing)
{
    auto target = m_home.root() / "target.txt";
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& log, const fs::path& target);
    };
    const Case cases[] = {
        { "link to a file",
            [](const fs::path& log, const fs::path& target) {
                write_text(target, "target\n");
                fs::create_symlink(target, log);
            } },
        { "link to nothing", [](const fs::path& log, const fs::path& target) { fs::create_symlink(target, log); } },
        { "folder", [](const fs::path& log, const fs::path&) { fs::create_directory(log); } },
        { "missing temporary folder", [](const fs::path& log, const fs::path&) { fs::remove_all(log.parent_path()); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_home.temp());
        fs::remove(target);
        fs::create_directories(m_home.temp());
        c.prepare(log(), target);
        auto before = fs::exists(target) ? read_text(target) : "(none)";

        EXPECT_EXIT((install_crash_log(), fail_to_start()), testing::KilledBySignal(SIGABRT), "");
        EXPECT_EXIT((install_crash_log(), std::raise(SIGSEGV)), testing::KilledBySignal(SIGSEGV), "");
        EXPECT_EQ(fs::exists(target) ? read_text(target) : "(none)", before);
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(log())));
    }
}

TEST_F(CrashLogTest, WhereAnotherUserHoldsTheLogsNameOurRecordGoesBesideIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user, so the shared log's case cannot be made here";
    const auto ours = m_home.temp() / ("kelvor-error-" + std::to_string(::geteuid()) + ".log");
    struct Case {
        const char* name;
        bool link; // What holds the name is another user's symbolic link rather than their file.
        std::optional<uid_t> ours_owner; // Who owns the file beside it before the crash, if it exists.
        bool recorded;
    };
    const Case cases[] = {
        { "their file", false, std::nullopt, true },
        { "their link", true, std::nullopt, true },
        { "their file, and ours beside it from before", false, ::geteuid(), true },
        { "their file, and theirs beside it too", false, nobody, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_home.temp());
        fs::create_directories(m_home.temp());
        if (c.link)
            fs::create_symlink(m_home.root() / "elsewhere.txt", log());
        else
            write_text(log(), "theirs\n");
        ASSERT_EQ(::lchown(log().c_str(), nobody, nobody), 0);
        if (c.ours_owner) {
            write_text(ours, "earlier\n");
            ASSERT_EQ(::chown(ours.c_str(), *c.ours_owner, *c.ours_owner), 0);
        }

        EXPECT_EXIT(fail_to_start(), testing::KilledBySignal(SIGABRT), "");
        EXPECT_EXIT((install_crash_log(), std::raise(SIGSEGV)), testing::KilledBySignal(SIGSEGV), "");

        if (!c.link) {
            EXPECT_EQ(read_text(log()), "theirs\n");
        }
        EXPECT_FALSE(fs::exists(m_home.root() / "elsewhere.txt"));
        const auto before = c.ours_owner ? std::string("earlier\n") : std::string();
        if (!c.recorded) {
            EXPECT_EQ(read_text(ours), before);
            continue;
        }
        ASSERT_TRUE(fs::exists(ours));
        if (!c.ours_owner) {
            EXPECT_EQ(fs::status(ours).permissions(), fs::perms(0600));
        }
        auto content = read_text(ours);
        ASSERT_TRUE(content.starts_with(before)) << content;
        auto lines = lines_of(content.substr(before.size()));
        ASSERT_EQ(lines.size(), 5u) << content;
        EXPECT_EQ(lines[1], "Kelvor could not start: no display");
        EXPECT_EQ(lines[4], "received signal SIGSEGV");
    }
}

}
}
