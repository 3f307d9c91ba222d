#include "storage/data_files.h"

#include "platform/system_error.h"
#include "temporary_environment.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvor {
namespace {

using testing_support::read_text;
using testing_support::TemporaryHome;
using testing_support::write_text;

namespace fs = std::filesystem;

std::span<const std::byte> bytes_of(std::string_view text)
{
    return std::as_bytes(std::span(text));
}

// The permission bits of a file or folder, as the system reports them.
unsigned mode_of(const fs::path& path)
{
    struct stat status { };
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

bool is_lower_case_key_text(const std::string& text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char digit) {
        return (digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f');
    });
}

// The error text of a failed operation on `path`: the path, then the system error text of `code`.
std::string named_error(const fs::path& path, int code)
{
    return path.string() + ": " + platform::system_error_text(code);
}

class DataFilesTest : public testing::Test {
protected:
    void SetUp() override { ::umask(022); }
    fs::path key_file() const { return m_home.data_folder() / "key.txt"; }

    TemporaryHome m_home;
};

TEST(TemporaryPath, ReplacesTheExtensionWithPart)
{
    struct Case {
        const char* path;
        const char* temporary;
    };
    const Case cases[] = {
        { "/data/deck.json", "/data/deck.part" },
        { "/data/key.txt", "/data/key.part" },
        { "/data/deck.backup.json", "/data/deck.backup.part" },
        { "/data/README", "/data/README.part" },
        { "/data/.profile", "/data/.profile.part" },
        { "/data/.profile.json", "/data/.profile.part" },
        { "/data/name.", "/data/name.part" },
        { "/data.d/deck", "/data.d/deck.part" }, // a "." in the folder is not the file's
        { "deck.json", "deck.part" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(temporary_path_for(c.path), fs::path(c.temporary));
    }
}

TEST_F(DataFilesTest, AppFilePathLiesInTheDataFolder)
{
    auto path = app_file_path("deck.json");
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, m_home.data_folder() / "deck.json");
    EXPECT_FALSE(fs::exists(m_home.data_folder())) << "finding the path must not create the folder";
}

TEST_F(DataFilesTest, WriteCreatesMissingFoldersAndPrivateFile)
{
    // Neither XDG_DATA_HOME nor the data folder inside it exists yet.
    auto path = m_home.data_folder() / "deck.json";
    auto written = write_file_atomically(path, bytes_of("{\"v\":1}"));
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(read_text(path), "{\"v\":1}");
    EXPECT_EQ(mode_of(m_home.data_home()), 0700u);
    EXPECT_EQ(mode_of(m_home.data_folder()), 0700u);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_FALSE(fs::exists(m_home.data_folder() / "deck.part"));
}

TEST_F(DataFilesTest, WriteReplacesContentAndKeepsExistingFolderMode)
{
    fs::create_directories(m_home.data_folder());
    fs::permissions(m_home.data_folder(), fs::perms(0755));
    auto path = m_home.data_folder() / "deck.json";
    write_text(path, "a much longer earlier content");
    fs::permissions(path, fs::perms(0644));

    auto written = write_file_atomically(path, bytes_of("new"));
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(read_text(path), "new");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(mode_of(m_home.data_folder()), 0755u);
}

TEST_F(DataFilesTest, LeftoverTemporaryFileIsEmptiedAndReused)
{
    fs::create_directories(m_home.data_folder());
    auto part = m_home.data_folder() / "deck.part";
    write_text(part, "a leftover that is longer than the new content");
    fs::permissions(part, fs::perms(0644));

    auto path = m_home.data_folder() / "deck.json";
    auto written = write_file_atomically(path, bytes_of("{}"));
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(read_text(path), "{}");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_FALSE(fs::exists(part));
}

TEST_F(DataFilesTest, FailedRenameLeavesTargetAndNoTemporaryFile)
{
    // A folder that is not empty cannot be replaced by a file.
    auto path = m_home.data_folder() / "deck.json";
    fs::create_directories(path);
    write_text(path / "inside", "kept");

    auto written = write_file_atomically(path, bytes_of("new deck"));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), named_error(path, EISDIR));
    EXPECT_EQ(read_text(path / "inside"), "kept");
    EXPECT_FALSE(fs::exists(m_home.data_folder() / "deck.part"));

    fs::remove_all(path);
    ASSERT_TRUE(write_file_atomically(path, bytes_of("later")).has_value());
    EXPECT_EQ(read_text(path), "later");
}

// A FIFO blocks whoever opens it until the other side comes; a data file that is one is refused at once,
// named, and a FIFO in the temporary file's place is neither written into nor removed.
TEST_F(DataFilesTest, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    fs::create_directories(m_home.data_folder());
    auto deck = m_home.data_folder() / "deck.json";
    ASSERT_EQ(::mkfifo(deck.c_str(), 0600), 0);
    auto read = read_data_file(deck);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), deck.string() + ": not a regular file");

    auto part = m_home.data_folder() / "key.part";
    ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0);
    auto written = write_file_atomically(m_home.data_folder() / "key.txt", bytes_of("secret"));
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(written.error().starts_with(part.string() + ": ")) << written.error();
    EXPECT_TRUE(fs::is_fifo(part));
    EXPECT_FALSE(fs::exists(m_home.data_folder() / "key.txt"));
}

TEST_F(DataFilesTest, FolderThatCannotBeCreatedWritesNothing)
{
    // A file stands where the data folder should be.
    fs::create_directories(m_home.data_home());
    write_text(m_home.data_folder(), "not a folder");

    auto written = write_file_atomically(m_home.data_folder() / "deck.json", bytes_of("{}"));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), named_error(m_home.data_folder(), ENOTDIR));
    EXPECT_EQ(read_text(m_home.data_folder()), "not a folder");
}

TEST_F(DataFilesTest, TemporaryFileThatIsALinkIsNotFollowed)
{
    fs::create_directories(m_home.data_folder());
    auto elsewhere = m_home.root() / "elsewhere.txt";
    write_text(elsewhere, "untouched");
    fs::create_symlink(elsewhere, m_home.data_folder() / "key.part");

    auto written = write_file_atomically(m_home.data_folder() / "key.txt", bytes_of("secret"));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), named_error(m_home.data_folder() / "key.part", ELOOP));
    EXPECT_EQ(read_text(elsewhere), "untouched");
    EXPECT_FALSE(fs::exists(m_home.data_folder() / "key.txt"));
}

TEST_F(DataFilesTest, NewPairingKeyStoresSixtyFourLowerCaseDigits)
{
    auto key = new_pairing_key();
    ASSERT_TRUE(key.has_value()) << key.error();
    ASSERT_EQ(key->size(), 32u);
    auto stored = read_text(key_file());
    EXPECT_TRUE(is_lower_case_key_text(stored)) << stored;
    EXPECT_EQ(stored, hex_encode(*key));
    EXPECT_EQ(mode_of(key_file()), 0600u);
    EXPECT_EQ(mode_of(m_home.data_folder()), 0700u);

    auto next = new_pairing_key();
    ASSERT_TRUE(next.has_value()) << next.error();
    EXPECT_NE(*next, *key);
    EXPECT_EQ(read_text(key_file()), hex_encode(*next));
}

TEST_F(DataFilesTest, MissingKeyFileGetsANewKey)
{
    auto key = load_pairing_key();
    ASSERT_TRUE(key.has_value()) << key.error();
    EXPECT_EQ(read_text(key_file()), hex_encode(*key));
    EXPECT_TRUE(is_lower_case_key_text(read_text(key_file())));

    // The stored key is the one that the next start loads.
    auto again = load_pairing_key();
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *key);
}

TEST_F(DataFilesTest, KeyFileAcceptance)
{
    const std::string lower = "00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    std::string upper = lower;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
    std::string utf16 = "\xff\xfe";
    for (char digit : lower)
        utf16 += std::string { digit, '\0' };

    struct Case {
        std::string name;
        std::string content;
        bool accepted;
    };
    const Case cases[] = {
        { "lower case", lower, true },
        { "upper case", upper, true },
        { "mixed case", upper.substr(0, 32) + lower.substr(32), true },
        { "line feed after", lower + "\n", true },
        { "carriage return and line feed after", lower + "\r\n", true },
        { "spaces around", "  " + lower + " \t ", true },
        { "no-break space and line separator around", "\xc2\xa0" + lower + "\xe2\x80\xa8", true },
        { "ideographic space and next line around", "\xe3\x80\x80" + lower + "\xc2\x85", true },
        { "63 digits", lower.substr(0, 63), false },
        { "65 digits", lower + "0", false },
        { "a g", "g" + lower.substr(1), false },
        { "a space inside", lower.substr(0, 31) + " " + lower.substr(32), false },
        { "a non-ASCII character", "\xc3\xa9" + lower.substr(2), false },
        { "UTF-16", utf16, false },
        { "UTF-8 byte-order mark", "\xef\xbb\xbf" + lower, false },
        { "zero-width space after", lower + "\xe2\x80\x8b", false },
        { "not UTF-8", lower + "\xff", false },
        { "NUL after", lower + std::string(1, '\0'), false },
        { "empty", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_home.data_folder());
        fs::create_directories(m_home.data_folder());
        write_text(key_file(), c.content);

        auto key = load_pairing_key();
        ASSERT_TRUE(key.has_value()) << key.error();
        ASSERT_EQ(key->size(), 32u);
        auto stored = read_text(key_file());
        if (c.accepted) {
            EXPECT_EQ(hex_encode(*key), lower);
            EXPECT_EQ(stored, c.content) << "an accepted file is not rewritten";
        } else {
            EXPECT_TRUE(is_lower_case_key_text(stored)) << stored;
            EXPECT_EQ(stored, hex_encode(*key));
            EXPECT_NE(hex_encode(*key), lower);
        }
        EXPECT_FALSE(fs::exists(m_home.data_folder() / "key.part"));
    }
}

// What a start finds at "key.txt", and whether it takes the key in it.
struct KeyFileCase {
    std::string name;
    // Lays out the data folder and "key.txt" holding `key_text`; false when this machine cannot.
    std::function<bool(const fs::path& folder, const fs::path& key_file, const std::string& key_text)> lay_out;
    enum class Outcome { Accepted, Replaced, NotReplaceable } outcome;
    unsigned key_mode; // of "key.txt" afterwards; unused when it cannot be replaced
    unsigned folder_mode; // of the data folder afterwards
};

// GoogleTest finds a case's printer by this name.
void PrintTo(const KeyFileCase& c, std::ostream* out)
{
    *out << c.name;
}

// A data folder as the user's desktop would make it, with a key file of the given permissions.
bool plain_key_file(const fs::path& folder, const fs::path& key_file, const std::string& key_text, unsigned folder_mode,
    unsigned key_mode)
{
    fs::create_directories(folder);
    write_text(key_file, key_text);
    fs::permissions(key_file, fs::perms(key_mode));
    fs::permissions(folder, fs::perms(folder_mode));
    return true;
}

class KeyFileKinds : public testing::TestWithParam<KeyFileCase> {
protected:
    void SetUp() override { ::umask(022); }
    fs::path key_file() const { return m_home.data_folder() / "key.txt"; }
    // The file that the symbolic-link row points at, outside the data folder.
    fs::path elsewhere() const { return m_home.root() / "elsewhere.txt"; }

    TemporaryHome m_home;
};

const std::string valid_key_text = "00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0";

TEST_P(KeyFileKinds, OnlyThisUsersOwnRegularFileIsTrustedAndOthersCannotReadIt)
{
    const auto& c = GetParam();
    if (!c.lay_out(m_home.data_folder(), key_file(), valid_key_text)) {
        GTEST_SKIP() << "this machine cannot lay out: " << c.name;
    }

    auto key = load_pairing_key();
    EXPECT_EQ(mode_of(m_home.data_folder()), c.folder_mode);
    if (c.outcome == KeyFileCase::Outcome::NotReplaceable) {
        // Not trusted, and the new key cannot take its place: the start fails and says where.
        ASSERT_FALSE(key.has_value());
        EXPECT_EQ(key.error(), named_error(key_file(), EISDIR));
        return;
    }
    ASSERT_TRUE(key.has_value()) << key.error();
    struct stat status { };
    ASSERT_EQ(::lstat(key_file().c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(status.st_mode & 07777, c.key_mode);
    if (c.outcome == KeyFileCase::Outcome::Accepted) {
        EXPECT_EQ(hex_encode(*key), valid_key_text);
        EXPECT_EQ(read_text(key_file()), valid_key_text);
        return;
    }
    EXPECT_NE(hex_encode(*key), valid_key_text);
    EXPECT_EQ(read_text(key_file()), hex_encode(*key));
    // A link is replaced, never written through.
    if (fs::exists(elsewhere())) {
        EXPECT_EQ(read_text(elsewhere()), valid_key_text);
    }
}

using Outcome = KeyFileCase::Outcome;
INSTANTIATE_TEST_SUITE_P(All, KeyFileKinds,
    testing::Values(
        KeyFileCase { "private_file",
            [](auto& folder, auto& key, auto& text) { return plain_key_file(folder, key, text, 0700, 0600); },
            Outcome::Accepted, 0600, 0700 },
        KeyFileCase { "file_readable_by_all",
            [](auto& folder, auto& key, auto& text) { return plain_key_file(folder, key, text, 0700, 0666); },
            Outcome::Accepted, 0600, 0700 },
        KeyFileCase { "file_readable_by_the_group",
            [](auto& folder, auto& key, auto& text) { return plain_key_file(folder, key, text, 0750, 0640); },
            Outcome::Accepted, 0600, 0700 },
        // Narrowing never widens: a file the user made read-only stays so.
        KeyFileCase { "file_read_only_for_the_user",
            [](auto& folder, auto& key, auto& text) { return plain_key_file(folder, key, text, 0700, 0400); },
            Outcome::Accepted, 0400, 0700 },
        KeyFileCase { "data_folder_open_to_all",
            [](auto& folder, auto& key, auto& text) { return plain_key_file(folder, key, text, 0777, 0600); },
            Outcome::Accepted, 0600, 0700 },
        KeyFileCase { "symbolic_link_to_a_valid_key",
            [](auto& folder, auto& key, auto& text) {
                auto target = folder.parent_path().parent_path() / "elsewhere.txt";
                fs::create_directories(folder);
                write_text(target, text);
                fs::create_symlink(target, key);
                return true;
            },
            Outcome::Replaced, 0600, 0700 },
        KeyFileCase { "fifo",
            [](auto& folder, auto& key, auto&) {
                fs::create_directories(folder);
                return ::mkfifo(key.c_str(), 0600) == 0;
            },
            Outcome::Replaced, 0600, 0700 },
        // The tests run as root here, which may give a file away; elsewhere the row is skipped.
        KeyFileCase { "file_of_another_user",
            [](auto& folder, auto& key, auto& text) {
                plain_key_file(folder, key, text, 0700, 0644);
                constexpr uid_t other_user = 4242;
                return other_user != ::geteuid() && ::chown(key.c_str(), other_user, other_user) == 0;
            },
            Outcome::Replaced, 0600, 0700 },
        // A folder is not read as a key, and no file can be renamed over it.
        KeyFileCase { "folder",
            [](auto& folder, auto& key, auto&) {
                fs::create_directories(key);
                fs::permissions(folder, fs::perms(0755));
                return true;
            },
            Outcome::NotReplaceable, 0, 0700 }),
    [](const testing::TestParamInfo<KeyFileCase>& info) { return info.param.name; });

TEST_F(DataFilesTest, NoDataFolderFailsEveryKeyOperation)
{
    m_home.environment().unset("XDG_DATA_HOME");
    m_home.environment().unset("HOME");
    auto path = app_file_path("key.txt");
    ASSERT_FALSE(path.has_value());
    auto made = new_pairing_key();
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), path.error());
    auto loaded = load_pairing_key();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), path.error());
}

}
}
