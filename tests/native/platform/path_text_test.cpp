#include "platform/path_text.h"

#include "temporary_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace kelvor {
namespace {

// Names outside ASCII and outside any one code page: a user's folder with an umlaut, an accented word with a
// space, Japanese, an emoji outside the basic plane, and a plain name beside them.
const std::string names[] = {
    "J\xC3\xB6rg",
    "Mes documents \xC3\xA9",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt",
    "deck \xF0\x9F\x8E\xB9.json",
    "plain.txt",
};

// The path as the standard library's own UTF-8 reading makes it: a second, independent way to the same name.
std::filesystem::path reference_path(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

TEST(PathText, UnicodeNamesReachTheSameItemsAsTheStandardLibrarysUtf8Reading)
{
    testing_support::TemporaryFolder folder;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const auto path = folder.path() / platform::path_from_utf8(name);
        EXPECT_EQ(path.filename(), reference_path(name));
        testing_support::write_text(path, name);
        EXPECT_EQ(testing_support::read_text(folder.path() / reference_path(name)), name);
    }
    // The folder's listing reads back as the texts the items were made from.
    std::set<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        listed.insert(platform::utf8_from_path(entry.path().filename()));
    EXPECT_EQ(listed, std::set<std::string>(std::begin(names), std::end(names)));
}

TEST(PathText, AWholePathRoundTripsThroughText)
{
    testing_support::TemporaryFolder folder;
    const auto folder_text = platform::utf8_from_path(folder.path());
    const auto separator
        = platform::utf8_from_path(std::filesystem::path::string_type(1, std::filesystem::path::preferred_separator));
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const auto text = folder_text + separator + "J\xC3\xB6rg" + separator + name;
        const auto path = platform::path_from_utf8(text);
        EXPECT_EQ(path, folder.path() / reference_path("J\xC3\xB6rg") / reference_path(name));
        EXPECT_EQ(platform::utf8_from_path(path), text);
    }
}

}
}
