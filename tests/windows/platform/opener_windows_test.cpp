#include "platform/opener.h"
#include "platform/path_text.h"
#include "platform/windows/wide_text.h"

#include "temporary_environment.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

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

// Classes of the test's own in the registry, removed with the object. Wine reads handlers only from the
// machine's classes, which Windows lets only administrators change.
class ScopedClasses {
public:
    ScopedClasses() = default;
    ~ScopedClasses()
    {
        for (const auto& key : m_keys)
            ::RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    }
    ScopedClasses(const ScopedClasses&) = delete;
    ScopedClasses& operator=(const ScopedClasses&) = delete;

    // Addresses of the scheme go to `program`, the address as its one argument.
    void add_scheme(const std::wstring& scheme, const std::filesystem::path& program)
    {
        add(scheme, nullptr, L"URL:Kelvor test");
        add(scheme, L"URL Protocol", L"");
        add(scheme + L"\\shell\\open\\command", nullptr, command_of(program));
    }

    // Files of the extension (".name") open in `program`, the file's path as its one argument.
    void add_file_type(const std::wstring& extension, const std::filesystem::path& program)
    {
        const std::wstring type = L"Kelvor.Test" + extension;
        add(extension, nullptr, type);
        add(type + L"\\shell\\open\\command", nullptr, command_of(program));
    }

private:
    static std::wstring command_of(const std::filesystem::path& program)
    {
        return L"\"" + program.native() + L"\" \"%1\"";
    }
    void add(const std::wstring& key, const wchar_t* name, const std::wstring& value)
    {
        const std::wstring top = key.substr(0, key.find(L'\\'));
        if (std::ranges::find(m_keys, top) == m_keys.end())
            m_keys.push_back(top);
        const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        EXPECT_EQ(::RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, value.c_str(), bytes), ERROR_SUCCESS);
    }
    std::vector<std::wstring> m_keys;
};

TEST(WindowsOpener, ProgramsStartAndFilesOpenInTheProgramOfTheirType)
{
    TemporaryFolder folder;
    // 1. A program of a name in all of UTF-8, started as it stands with no arguments.
    const auto program = copy_of_probe(folder.path() / platform::path_from_utf8(testing_support::emoji_name + ".exe"));
    auto opened = platform::open_path(utf8(program));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(arguments_of_run(program), "");

    // 2. A document, which reaches the program of its type under its whole name.
    const auto viewer = copy_of_probe(folder.path() / "viewer.exe");
    ScopedClasses classes;
    classes.add_file_type(L".kelvor-test", viewer);
    const auto document = folder.path() / platform::path_from_utf8(testing_support::emoji_name + ".kelvor-test");
    std::ofstream(document) << "text";
    opened = platform::open_path(utf8(document));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(arguments_of_run(viewer), utf8(document) + '\0');
}

TEST(WindowsOpener, AddressesGoToTheHandlerOfTheirSchemeUnchanged)
{
    TemporaryFolder folder;
    const auto handler = copy_of_probe(folder.path() / "handler.exe");
    ScopedClasses classes;
    classes.add_scheme(L"kelvor-test", handler);
    const std::string address = "kelvor-test://host/caf\xC3\xA9?x=1&y=%20\xF0\x9F\x98\x80";
    auto opened = platform::open_url(address);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(arguments_of_run(handler), address + '\0');
}

TEST(WindowsOpener, AMissingPathGivesTheSystemText)
{
    TemporaryFolder folder;
    const auto missing = utf8(folder.path() / platform::path_from_utf8(testing_support::emoji_name + ".txt"));
    auto opened = platform::open_path(missing);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("(os error 2)"), std::string::npos) << opened.error();
}

// A program file that is no program: the system's message names the file where it has "%1", and the phone
// shows that message as it stands.
TEST(WindowsOpener, AFileThatIsNoProgramIsNamedInTheMessage)
{
    TemporaryFolder folder;
    const auto path = folder.path() / platform::path_from_utf8(testing_support::emoji_name + ".exe");
    testing_support::write_text(path, "not a program");
    const auto text = utf8(path);
    auto opened = platform::open_path(text);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find(text), std::string::npos) << opened.error();
    EXPECT_EQ(opened.error().find('%'), std::string::npos) << opened.error();
}

}
}
