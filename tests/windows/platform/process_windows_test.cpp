/*
 * Tests platform::OutputProcess by starting the program named KELVOR_CURL_STAND_IN from the test
 * program's folder, which writes back each argument it was given. The tests read its output to the
 * end, wait for its exit and terminate it when its output has no end. They also check that
 * curl_program is built from SystemRoot. Finally, download_url runs whatever curl.exe sits under a
 * SystemRoot that the test builds itself.
 */
#include "actions/download.h"
#include "platform/process.h"
#include "platform/windows/wide_text.h"

#include "temporary_environment.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

using testing_support::ScopedWideVariable;
using testing_support::TemporaryFolder;

// OutputProcess::start takes the program as UTF-8 text, so the wide path is converted here.
std::string stand_in()
{
    return platform::to_utf8((testing_support::program_folder() / KELVOR_CURL_STAND_IN).native());
}

struct Finished {
    std::string output;
    platform::ProcessExit exit;
};

// Reads until read_output gives zero or fails, and only then waits. Draining first keeps the child
// from blocking on a full output pipe while the test waits for its exit.
Finished run_to_end(const std::string& program, std::span<const std::string> arguments)
{
    auto started = platform::OutputProcess::start(program, arguments);
    EXPECT_TRUE(started) << started.error();
    // On a failed start, an empty Finished comes back, so the caller's checks fail instead of
    // touching a missing process.
    if (!started)
        return {};
    std::string output;
    std::byte buffer[4096];
    while (true) {
        auto count = (*started)->read_output(buffer);
        EXPECT_TRUE(count) << count.error();
        if (!count || *count == 0)
            break;
        output.append(reinterpret_cast<const char*>(buffer), *count);
    }
    auto exit = (*started)->wait();
    EXPECT_TRUE(exit) << exit.error();
    // A failed wait leaves a default ProcessExit, and the caller's expectations on its code then
    // fail.
    return { output, exit.value_or(platform::ProcessExit {}) };
}

// Each argument is followed by a zero byte, so an empty argument stays visible: { "a", "" } gives
// "a\0\0".
std::string zero_ended(std::span<const std::string> arguments)
{
    std::string joined;
    for (const auto& argument : arguments)
        joined += argument + '\0';
    return joined;
}

TEST(WindowsProcess, EveryArgumentArrivesExactlyAsGiven)
{
    // What the command line's quoting must carry: spaces, quotes, backslashes before quotes and at the end,
    // an empty argument, shell characters, and text outside the code page.
    const std::vector<std::string> arguments
        = { "plain", "two words", "", "say \"hi\"", "C:\\folder\\", "a\\\\\"b", "\\\\server\\share\\", "tab\there",
              "%PATH% & | < > ^", testing_support::emoji_name, "--url", "https://example.test/a b" };
    auto finished = run_to_end(stand_in(), arguments);
    // Comparing with zero_ended checks every argument in order and its exact bytes, so a split or
    // merged argument shows as a mismatch.
    EXPECT_EQ(finished.output, zero_ended(arguments));
    EXPECT_EQ(finished.exit.code, 0);
}

TEST(WindowsProcess, ExitCodesAndFailuresToStart)
{
    const std::vector<std::string> missing = { "--url", "http://stand-in/missing" };
    // For this address, the test expects the program to write nothing and exit with code 22, which
    // must not count as success.
    auto finished = run_to_end(stand_in(), missing);
    EXPECT_EQ(finished.output, "");
    EXPECT_EQ(finished.exit.code, 22);
    EXPECT_FALSE(finished.exit.succeeded());

    // A program in a folder that is not there fails at start, and the error text carries the
    // system's error number.
    auto absent = platform::OutputProcess::start("C:\\no such folder\\curl.exe", missing);
    ASSERT_FALSE(absent);
    EXPECT_NE(absent.error().find("(os error 3)"), std::string::npos) << absent.error();
}

TEST(WindowsProcess, TerminateEndsAChildThatWritesWithoutEnd)
{
    const std::vector<std::string> endless = { "--url", "http://stand-in/endless" };
    auto started = platform::OutputProcess::start(stand_in(), endless);
    ASSERT_TRUE(started) << started.error();
    std::byte buffer[4096];
    // One successful read shows the child is running and writing before it is ended.
    auto count = (*started)->read_output(buffer);
    ASSERT_TRUE(count) << count.error();
    EXPECT_GT(*count, 0u);
    (*started)->close_output();
    (*started)->terminate();
    // After terminate, wait still returns an exit, and that exit is not a success.
    auto exit = (*started)->wait();
    ASSERT_TRUE(exit) << exit.error();
    EXPECT_FALSE(exit->succeeded());
    (*started)->terminate(); // An ended child is no failure.
}

TEST(WindowsProcess, CurlIsTheOneInSystem32OfSystemRoot)
{
    struct Case {
        const wchar_t* root; // nullptr: unset
        std::string program;
    };
    // A trailing backslash in SystemRoot gives no doubled separator. When the variable is unset,
    // the path falls back to C:\Windows.
    const Case cases[] = {
        { L"D:\\Windows", "D:\\Windows\\System32\\curl.exe" },
        { L"D:\\Windows\\", "D:\\Windows\\System32\\curl.exe" },
        { nullptr, "C:\\Windows\\System32\\curl.exe" },
    };
    for (const auto& c : cases) {
        ScopedWideVariable root(L"SystemRoot", c.root);
        EXPECT_EQ(platform::curl_program(), c.program);
    }
}

// The download itself, with the stand-in in place of the system's curl: the address reaches curl as one
// argument among the sixteen, the body is what curl wrote, and a capped body ends curl.
TEST(WindowsProcess, DownloadRunsCurlFromSystemRoot)
{
    TemporaryFolder root;
    // A System32 folder holding the copied program under the name curl.exe makes this temporary
    // folder a SystemRoot that download_url runs from.
    std::filesystem::create_directory(root.path() / L"System32");
    ASSERT_TRUE(std::filesystem::copy_file(
        testing_support::program_folder() / KELVOR_CURL_STAND_IN, root.path() / L"System32" / L"curl.exe"));
    ScopedWideVariable system_root(L"SystemRoot", root.path().c_str());

    const std::string address = "https://example.test/\xF0\x9F\x8E\xB9?a=1&b=\"2\"";
    auto body = download_url(address);
    ASSERT_TRUE(body) << body.error();
    // The body is exactly the zero-ended list from curl_arguments, so the address reaches curl
    // unaltered.
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(body->data()), body->size()), zero_ended(curl_arguments(address)));

    // The program's failing exit for this address turns into a failed download.
    auto missing = download_url("http://example.test/missing");
    EXPECT_FALSE(missing);
    auto endless = download_url("http://example.test/endless");
    ASSERT_TRUE(endless) << endless.error();
    // The endless body is cut at 2097152 bytes (2 × 1024 × 1024) instead of growing without end.
    EXPECT_EQ(endless->size(), 2097152u);
}

}
}
