/*
 * Tests load_deck, which reads the deck file from the data folder. Its result holds an optional
 * text: empty when no file exists, otherwise the whole file unchanged. Errors read "Cannot read",
 * then the path and the reason, for bytes that are not valid UTF-8 or a folder in the file's
 * place. Without a data folder, the error is the one app_file_path gives.
 */
#include "app/load.h"

#include "platform/system_error.h"
#include "storage/data_files.h"
#include "temporary_environment.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kelvor {
namespace {

namespace fs = std::filesystem;
using testing_support::TemporaryHome;
using testing_support::write_text;

class Load : public ::testing::Test {
protected:
    fs::path deck_path() const { return home.data_folder() / "deck.json"; }
    // Creates the data folder first, since a first start has none.
    void write_deck(std::string_view content)
    {
        fs::create_directories(home.data_folder());
        write_text(deck_path(), content);
    }

    TemporaryHome home;
};

TEST_F(Load, NoDeckFileIsNoError)
{
    // Neither the file nor its folder exists at a first start.
    auto deck = load_deck();
    ASSERT_TRUE(deck) << deck.error();
    // *deck is the optional inside the result: false means no file, not an error.
    EXPECT_FALSE(*deck);
    fs::create_directories(home.data_folder());
    EXPECT_EQ(load_deck().value(), std::nullopt);
}

TEST_F(Load, AnswersTheWholeTextUnchanged)
{
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        { "empty file", "" },
        { "plain deck", "{\"version\":1}" },
        { "multibyte text and line ends", "{\"name\":\"Grüße 🎛\"}\r\n\t" },
        { "larger than one read", std::string(200'000, 'x') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_deck(c.content);
        auto deck = load_deck();
        ASSERT_TRUE(deck) << deck.error();
        ASSERT_TRUE(*deck);
        EXPECT_EQ(**deck, c.content);
    }
}

TEST_F(Load, FailsOnWhatIsNotText)
{
    // Whatever the invalid bytes are, the error is the same and names the path.
    const std::string cases[] = { "\xff", "{\"a\":\"\xc3\"}", "\xed\xa0\x80", std::string("\xc0\xaf", 2) };
    for (const auto& content : cases) {
        write_deck(content);
        auto deck = load_deck();
        ASSERT_FALSE(deck);
        EXPECT_EQ(deck.error(), "Cannot read " + deck_path().string() + ": stream did not contain valid UTF-8");
    }
}

TEST_F(Load, AFolderInPlaceOfTheDeckCannotBeRead)
{
    fs::create_directories(deck_path() / "inside");
    auto deck = load_deck();
    ASSERT_FALSE(deck);
    EXPECT_EQ(deck.error(), "Cannot read " + deck_path().string() + ": " + platform::system_error_text(EISDIR));
}

TEST_F(Load, AReadOnlyDataFolderStillReads)
{
    write_deck("{\"kept\":true}");
    // Read and execute only: the folder can be listed but not written. Permissions are restored
    // before any assertion, so a failing one still leaves a folder that can be removed.
    fs::permissions(home.data_folder(), fs::perms::owner_read | fs::perms::owner_exec);
    auto deck = load_deck();
    fs::permissions(home.data_folder(), fs::perms::owner_all);
    ASSERT_TRUE(deck) << deck.error();
    EXPECT_EQ(deck->value_or(""), "{\"kept\":true}");
}

TEST_F(Load, WithoutADataFolderAnswersWhy)
{
    // With neither variable set there is no data folder, and load_deck passes on app_file_path's
    // error unchanged.
    home.environment().unset("XDG_DATA_HOME");
    home.environment().unset("HOME");
    auto deck = load_deck();
    ASSERT_FALSE(deck);
    EXPECT_EQ(deck.error(), app_file_path("deck.json").error());
}

}
}
