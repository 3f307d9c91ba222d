#include "platform/opener.h"
#include "platform/windows/wide_text.h"

#include "temporary_environment.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <windows.h>

namespace kelvor {
namespace {

using testing_support::TemporaryFolder;

// How long a started program may take to write its marker; Wine starts programs slowly under load.
constexpr auto start_limit = std::chrono::seconds(60);

std::filesystem::path copy_of_probe(const std::filesystem::path& destination)
{
    std::filesystem::copy_file(testing_support::program_folder() / KELVOR_OPEN_PROBE, destination);
    return destination;
}

// The arguments that the probe at `probe` was started with, once it has written them, or nothing when it
// did not run within the limit.
std::optional<std::string> arguments_of_run(const std::filesystem::path& probe)
{
    auto marker = probe;
    marker += ".opened";
    const auto end = std::chrono::steady_clock::now() + start_limit;
    while (!std::filesystem::exists(marker)) {
        if (std::chrono::steady_clock::now() > end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream file(marker, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string utf8(const std::filesystem::path& path)
{
    return platform::to_utf8(path.native());
}

// A scheme of the test's own whose addresses the registry's classes hand to `program`, for the life of the
// object. Wine reads a scheme's handler only from the machine's classes, which Windows lets only
// administrators change.
class ScopedUrlScheme {
public:
    ScopedUrlScheme(const std::wstring& scheme, const std::filesystem::path& program)
        : m_key(scheme)
    {
        const std::wstring command = L"\"" + program.native() + L"\" \"%1\"";
        set(m_key, nullptr, L"URL:Kelvor test");
        set(m_key, L"URL Protocol", L"");
        set(m_key + L"\\shell\\open\\command", nullptr, command);
    }
    ~ScopedUrlScheme() { ::RegDeleteTreeW(HKEY_CLASSES_ROOT, m_key.c_str()); }
    ScopedUrlScheme(const ScopedUrlScheme&) = delete;
    ScopedUrlScheme& operator=(const ScopedUrlScheme&) = delete;

private:
    static void set(const std::wstring& key, const wchar_t* name, const std::wstring& value)
    {
        const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        EXPECT_EQ(::RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, value.c_str(), bytes),
            ERROR_SUCCESS);
    }
    std::wstring m_key;
};

TEST(WindowsOpener, ProgramsAndCommandFilesStartWithNoArguments)
{
    TemporaryFolder folder;
    // 1. A program of a name in all of UTF-8, started as it stands.
    const auto program = copy_of_probe(folder.path() / platform::utf8_path(testing_support::emoji_name + ".exe"));
    auto opened = platform::open_path(utf8(program));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(arguments_of_run(program), "");

    // 2. A command file, which its association runs; it starts the probe beside it with one argument.
    const auto probe = copy_of_probe(folder.path() / "probe.exe");
    const auto script = folder.path() / platform::utf8_path(testing_support::emoji_name + ".cmd");
    std::ofstream(script, std::ios::binary) << "@\"%~dp0probe.exe\" from-script\r\n";
    opened = platform::open_path(utf8(script));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(arguments_of_run(probe), std::string("from-script\0", 12));
}

TEST(WindowsOpener, AddressesGoToTheHandlerOfTheirSchemeUnchanged)
{
    TemporaryFolder folder;
    const auto probe = copy_of_probe(folder.path() / "handler.exe");
    ScopedUrlScheme scheme(L"kelvor-test", probe);
    const std::string address = "kelvor-test://host/caf\xC3\xA9?x=1&y=%20\xF0\x9F\x98\x80";
    auto opened = platform::open_url(address);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(arguments_of_run(probe), address + '\0');
}

TEST(WindowsOpener, AMissingPathGivesTheSystemText)
{
    TemporaryFolder folder;
    const auto missing = utf8(folder.path() / platform::utf8_path(testing_support::emoji_name + ".txt"));
    auto opened = platform::open_path(missing);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("(os error 2)"), std::string::npos) << opened.error();
}

}
}
