#include "platform/crash_file.h"
#include "platform/path_text.h"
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

}
}
