/*
 * Checks how the platform folder lookups follow the environment. app_data_folder joins the APPDATA
 * folder with an identifier, and temp_folder follows TMP with one trailing separator.
 * temp_file_path gives a fixed-size UTF-8 text, which comes back empty when the whole path does
 * not fit.
 */
#include "platform/folders.h"
#include "platform/windows/wide_text.h"

#include "windows_test_support.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

using testing_support::ScopedWideVariable;

TEST(WindowsFolders, AppDataIsTheRoamingFolderJoinedWithTheIdentifier)
{
    // The system's own account of the roaming folder, as every process gets it at start.
    wchar_t roaming[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", roaming, MAX_PATH);
    ASSERT_GT(length, 0u);
    auto folder = platform::app_data_folder("com.quorvane.kelvor");
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, std::filesystem::path(std::wstring(roaming, length)) / L"com.quorvane.kelvor");
}

TEST(WindowsFolders, TempFolderFollowsTmpInUtf16AndTheLogPathIsItsUtf8)
{
    struct Case {
        const wchar_t* tmp;
        std::wstring folder;
        std::string log_path;
    };
    // With or without a trailing backslash in TMP, the folder ends in exactly one. The log path is
    // the UTF-8 bytes of that same wide text.
    const Case cases[] = {
        { L"C:\\users\\Public", L"C:\\users\\Public\\", "C:\\users\\Public\\kelvor-error.log" },
        { L"C:\\users\\Public\\", L"C:\\users\\Public\\", "C:\\users\\Public\\kelvor-error.log" },
        // A folder outside the code page: the crash log's path must stay exact.
        { L"C:\\t\U0001F3B9\u00e9", L"C:\\t\U0001F3B9\u00e9\\", "C:\\t\xF0\x9F\x8E\xB9\xC3\xA9\\kelvor-error.log" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::to_utf8(c.tmp));
        ScopedWideVariable tmp(L"TMP", c.tmp);
        EXPECT_EQ(platform::temp_folder().native(), c.folder);
        EXPECT_EQ(std::string(platform::temp_file_path("kelvor-error.log").text.data()), c.log_path);
    }
}

TEST(WindowsFolders, FixedPathThatDoesNotFitIsEmpty)
{
    ScopedWideVariable tmp(L"TMP", L"C:\\users\\Public");
    // sizeof counts the terminator, so it is 17 for this 16-character folder. 4096 - 17 = 4079
    // letters give 4095 characters, which fit with their terminator. One letter more needs 4097
    // and gives an empty path.
    EXPECT_FALSE(platform::temp_file_path(std::string(4096 - sizeof "C:\\users\\Public\\", 'x')).empty());
    EXPECT_TRUE(platform::temp_file_path(std::string(4096 - sizeof "C:\\users\\Public\\" + 1, 'x')).empty());
}

}
}
