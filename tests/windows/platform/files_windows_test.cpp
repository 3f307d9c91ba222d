#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/windows/wide_text.h"

#include "temporary_environment.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

using testing_support::TemporaryFolder;

std::span<const std::byte> bytes_of(std::string_view text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(WindowsFiles, WriteReplaceAndReadUnderNamesOutsideTheCodePage)
{
    TemporaryFolder root;
    // 1. A chain of folders, one of them named with an emoji, made from a UTF-8 text.
    const auto folder = root.path() / platform::path_from_utf8(testing_support::emoji_name) / L"inner";
    ASSERT_TRUE(platform::create_folder_chain(folder));
    ASSERT_TRUE(platform::create_folder_chain(folder)) << "a chain that exists is no failure";
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // 2. A file written beside the real one, then renamed over it; the old content goes.
    const auto real = folder / platform::path_from_utf8(testing_support::emoji_name + ".json");
    const auto temporary = folder / platform::path_from_utf8(testing_support::emoji_name + ".json.tmp");
    ASSERT_TRUE(platform::write_private_file(real, bytes_of("old")));
    ASSERT_TRUE(platform::write_private_file(temporary, bytes_of(std::string("new\0bytes", 9))));
    ASSERT_TRUE(platform::replace_file(temporary, real));
    EXPECT_FALSE(std::filesystem::exists(temporary));
    auto read = platform::read_file_if_exists(real);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->value_or("(none)"), std::string("new\0bytes", 9));

    // 3. Writing again empties the file first.
    ASSERT_TRUE(platform::write_private_file(real, bytes_of("x")));
    EXPECT_EQ(platform::read_file_if_exists(real)->value_or("(none)"), "x");
}

TEST(WindowsFiles, AbsentFilesAreNothingAndOtherFailuresGiveTheSystemText)
{
    TemporaryFolder root;
    EXPECT_EQ(platform::read_file_if_exists(root.path() / L"absent.json").value(), std::nullopt);
    EXPECT_EQ(platform::read_file_if_exists(root.path() / L"no folder" / L"absent.json").value(), std::nullopt);

    // A folder is no file to read.
    auto folder = platform::read_file_if_exists(root.path());
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().find("(os error 5)"), std::string::npos) << folder.error();
    // A rename without its source, and a file in a folder that is not there.
    auto rename = platform::replace_file(root.path() / L"absent", root.path() / L"target");
    ASSERT_FALSE(rename);
    EXPECT_NE(rename.error().find("(os error 2)"), std::string::npos) << rename.error();
    auto write = platform::write_private_file(root.path() / L"no folder" / L"file", bytes_of("x"));
    ASSERT_FALSE(write);
    EXPECT_NE(write.error().find("(os error 3)"), std::string::npos) << write.error();
    // A chain through a file cannot be made.
    ASSERT_TRUE(platform::write_private_file(root.path() / L"file", bytes_of("x")));
    EXPECT_FALSE(platform::create_folder_chain(root.path() / L"file" / L"below"));
}

TEST(WindowsFiles, OwnFilesAreReadOnlyWhenTheyAreRegularFilesReachedWithoutALink)
{
    TemporaryFolder root;
    const auto key = root.path() / platform::path_from_utf8(testing_support::emoji_name + ".txt");
    ASSERT_TRUE(platform::write_private_file(key, bytes_of("64 digits")));
    auto read = platform::read_own_file(key);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->value_or("(none)"), "64 digits");
    EXPECT_EQ(platform::read_own_file(root.path() / L"absent.txt").value(), std::nullopt);
    EXPECT_FALSE(platform::read_own_file(root.path())) << "a folder";
    // Nothing is read through a link to the file, though its target is a regular file: Windows refuses it as
    // a reparse point, Wine finds no file at the link itself.
    const auto link = root.path() / L"link.txt";
    if (!::CreateSymbolicLinkW(link.c_str(), key.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "this system makes no symbolic links for this user";
    auto linked = platform::read_own_file(link);
    EXPECT_FALSE(linked && linked->has_value()) << "read through the link: " << **linked;
}

}
}
