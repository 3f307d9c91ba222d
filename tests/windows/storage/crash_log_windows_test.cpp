#include "platform/crash_file.h"
#include "platform/path_text.h"
#include "platform/thread.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"
#include "storage/crash_log.h"

#include "temporary_environment.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace kelvor {
namespace {

using testing_support::ScopedWideVariable;
using testing_support::TemporaryFolder;

// A temporary folder that TMP names for the test. GoogleTest keeps a death test's own files in TMP through
// the code page, so only the tests without one use a name outside it. A death test's child runs the fixture
// again: it takes the parent's folder, which KELVOR_CRASH_TEST_FOLDER names, rather than a new one.
struct CrashLogFixture : ::testing::Test {
    explicit CrashLogFixture(const std::string& name = "crash log")
        : folder(inherited_folder().value_or(root.path() / platform::path_from_utf8(name)))
    {
        std::filesystem::create_directories(folder);
    }

    static std::optional<std::filesystem::path> inherited_folder()
    {
        wchar_t value[MAX_PATH];
        const DWORD length = ::GetEnvironmentVariableW(L"KELVOR_CRASH_TEST_FOLDER", value, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return std::nullopt;
        return std::filesystem::path(std::wstring(value, length));
    }

    TemporaryFolder root;
    std::filesystem::path folder;
    ScopedWideVariable tmp { L"TMP", folder.c_str() };
    ScopedWideVariable shared { L"KELVOR_CRASH_TEST_FOLDER", folder.c_str() };

    std::string log() const { return testing_support::read_text(folder / L"kelvor-error.log"); }
};

struct CrashLogOutsideTheCodePage : CrashLogFixture {
    CrashLogOutsideTheCodePage()
        : CrashLogFixture(testing_support::emoji_name)
    {
    }
};

TEST_F(CrashLogOutsideTheCodePage, RecordsAreAppendedInOrder)
{
    write_error_log({ "a.cpp", 1, 2 }, "first");
    write_error_log({ "b.cpp", 3, 4 }, std::nullopt);
    const std::string text = log();
    EXPECT_NE(text.find("a.cpp:1:2:\nfirst\n"), std::string::npos) << text;
    EXPECT_NE(text.find("b.cpp:3:4\n"), std::string::npos) << text;
    EXPECT_LT(text.find("a.cpp"), text.find("b.cpp"));
}

// A log that another program holds open without sharing cannot be opened: the record is lost, quietly.
TEST_F(CrashLogOutsideTheCodePage, ALockedLogGetsNothing)
{
    testing_support::write_text(folder / L"kelvor-error.log", "earlier\n");
    {
        platform::Handle holder(::CreateFileW((folder / L"kelvor-error.log").c_str(), GENERIC_READ, 0, nullptr,
            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder.valid());
        write_error_log({ "a.cpp", 1, 2 }, "lost");
    }
    EXPECT_EQ(log(), "earlier\n");
}

TEST_F(CrashLogFixture, FatalErrorsEndTheProgramAfterTheirRecord)
{
    EXPECT_EXIT(fatal("Kelvor could not start: no display", "main.cpp", 7, 9), ::testing::ExitedWithCode(3), "");
    EXPECT_NE(log().find("main.cpp:7:9:\nKelvor could not start: no display\n"), std::string::npos) << log();
}

TEST_F(CrashLogFixture, CrashesLeaveARecordWithTheirName)
{
    struct Case {
        void (*crash)();
        std::string record;
    };
    const Case cases[] = {
        { [] { *static_cast<volatile int*>(nullptr) = 1; }, "received signal EXCEPTION_ACCESS_VIOLATION" },
        { [] { std::abort(); }, "received signal SIGABRT" },
        // Thrown on a thread of its own, where nothing catches it (GoogleTest would on the test's thread).
        { [] { std::thread([] { throw std::runtime_error("thrown away"); }).join(); }, "thrown away" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_DEATH(
            {
                install_crash_log();
                c.crash();
            },
            "");
        EXPECT_NE(log().find(c.record), std::string::npos) << log();
    }
}

volatile int keep_going = 1;

int recurse_forever(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    // The addition after the call keeps the compiler from turning the recursion into a loop.
    return keep_going ? recurse_forever(depth + 1) + frame[0] : 0;
}

// A child that waits here has started a thread that is about to crash; the bound only keeps a child whose
// thread never crashes from hanging the test, which then fails on its exit code.
[[noreturn]] void wait_for_the_crash()
{
    ::Sleep(60 * 1000);
    std::_Exit(99);
}

// The system keeps room for the crash handler on each thread apart: a stack overflow on any thread that the
// program starts leaves its record.
TEST_F(CrashLogFixture, AStackOverflowOnAThreadOfTheProgramLeavesARecord)
{
    struct Case {
        const char* name;
        void (*crash)();
    };
    const Case cases[] = {
        { "a detached thread",
            [] {
                (void)platform::start_detached_thread([] { (void)recurse_forever(0); }, 1024 * 1024);
                wait_for_the_crash();
            } },
        { "a thread that is waited for",
            [] { (void)platform::run_on_thread_with_stack(1024 * 1024, [] { (void)recurse_forever(0); }); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder / L"kelvor-error.log");
        EXPECT_EXIT(
            {
                install_crash_log();
                c.crash();
            },
            ::testing::ExitedWithCode(EXCEPTION_STACK_OVERFLOW), "");
        EXPECT_NE(log().find("received signal EXCEPTION_STACK_OVERFLOW at native_tests.exe+0x"), std::string::npos)
            << log();
    }
}

// Volatile, so that the compiler neither sees through them nor warns of the bad accesses on purpose.
volatile int* volatile bad_write_address = reinterpret_cast<volatile int*>(0x10);
volatile int* volatile bad_read_address = reinterpret_cast<volatile int*>(0x20);
void (*volatile null_function)() = nullptr;

// What a bad memory access tried, and where: the module and offset, which the e2e test resolves to a line.
TEST_F(CrashLogFixture, ABadAccessNamesItsModuleOffsetAndAddress)
{
    struct Case {
        void (*crash)();
        std::string place; // How the record's place begins, then how it ends.
        std::string access;
    };
    const Case cases[] = {
        { [] { *bad_write_address = 1; }, "at native_tests.exe+0x", " (writing address 0x10)" },
        { [] { (void)*bad_read_address; }, "at native_tests.exe+0x", " (reading address 0x20)" },
        // No module holds address 0: the place is the address alone.
        { [] { null_function(); }, "at 0x0", " (executing address 0x0)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        std::filesystem::remove(folder / L"kelvor-error.log");
        EXPECT_EXIT(
            {
                install_crash_log();
                c.crash();
            },
            ::testing::ExitedWithCode(EXCEPTION_ACCESS_VIOLATION), "");
        const auto at = log().find("received signal EXCEPTION_ACCESS_VIOLATION " + c.place);
        ASSERT_NE(at, std::string::npos) << log();
        EXPECT_EQ(log().find('\n', at), log().find(c.access + "\n", at) + c.access.size()) << log();
    }
}

}
}
