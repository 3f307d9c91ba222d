#include "app/publish.h"

#include "app/async_commands.h"
#include "core_fixture.h"
#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <sys/stat.h>

namespace kelvor {
namespace {

namespace fs = std::filesystem;
using testing_support::CoreFixture;
using testing_support::read_text;
using testing_support::write_text;

class Publish : public CoreFixture {
protected:
    fs::path deck_path() const { return home.data_folder() / "deck.json"; }
    fs::path backup_path() const { return home.data_folder() / "deck.backup.json"; }

    // A deck file as an earlier run left it.
    void leave_deck(std::string_view content)
    {
        fs::create_directories(home.data_folder());
        write_text(deck_path(), content);
    }

    // Publishes and waits for the answer, which comes once the deck file is written.
    Result<void> publish_runs(
        std::vector<kelvor::Run> runs, std::string deck = "{\"deck\":1}", std::string view = "{\"view\":1}")
    {
        std::promise<Result<void>> answer;
        auto answered = answer.get_future();
        publish(*app, std::move(deck), std::move(view), std::move(runs),
            [&answer](Result<void> result) { answer.set_value(std::move(result)); });
        return answered.get();
    }

    // Holds the save queue until the future's promise is kept, as a long write before ours would.
    std::promise<void> hold_saves()
    {
        std::promise<void> release;
        app->deck_file.add([held = release.get_future().share()] { held.wait(); });
        return release;
    }
};

TEST_F(Publish, StoresActionsViewAndDeck)
{
    ASSERT_TRUE(publish_runs({ { "a", "pc-web", "https://a" }, { "b", "pc-text", "hi" } }, "DECK", "VIEW"));
    EXPECT_EQ(app->actions->find("a"), (kelvor::Run { "a", "pc-web", "https://a" }));
    EXPECT_EQ(app->actions->find("b"), (kelvor::Run { "b", "pc-text", "hi" }));
    EXPECT_FALSE(app->actions->find("A"));
    EXPECT_EQ(*app->server->view().text, "VIEW");
    EXPECT_EQ(app->server->view().revision, 1u);
    EXPECT_EQ(read_text(deck_path()), "DECK");
    // The folder did not exist: the write made it. No temporary file stays behind.
    EXPECT_FALSE(fs::exists(home.data_folder() / "deck.part"));
    ASSERT_TRUE(publish_runs({}, "DECK", "VIEW"));
    EXPECT_EQ(app->server->view().revision, 2u);
}

TEST_F(Publish, ActionsAndViewChangeAtOnceWhileTheFileWaitsForTheEarlierSaves)
{
    leave_deck("BEFORE");
    auto release = hold_saves();
    std::vector<std::string> answers;
    std::mutex answers_lock;
    auto record = [&](std::string what) {
        return [&, what](Result<void> result) {
            std::lock_guard guard { answers_lock };
            answers.push_back(result ? what : result.error());
        };
    };
    publish(*app, "FIRST", "VIEW 1", { { "a", "pc-text", "1" } }, record("first"));
    publish(*app, "SECOND", "VIEW 2", { { "a", "pc-text", "2" } }, record("second"));
    // The call returned with the phone's side in place; the file is still as it was, and nobody was answered.
    EXPECT_EQ(app->actions->find("a")->value, "2");
    EXPECT_EQ(*app->server->view().text, "VIEW 2");
    EXPECT_EQ(read_text(deck_path()), "BEFORE");
    {
        std::lock_guard guard { answers_lock };
        EXPECT_TRUE(answers.empty());
    }
    // Once the queue moves, the saves are written and answered in the order they came.
    release.set_value();
    app->deck_file.wait_until_idle();
    EXPECT_EQ(answers, (std::vector<std::string> { "first", "second" }));
    EXPECT_EQ(read_text(deck_path()), "SECOND");
    EXPECT_EQ(read_text(backup_path()), "BEFORE");
}

// A page that loads while a save waits to be written (a reload right after a change) gets the saved deck,
// not the file as it was before: the load waits in the same queue.
TEST_F(Publish, ALoadAfterASaveThatIsStillWaitingFindsWhatWasSaved)
{
    leave_deck("BEFORE");
    auto release = hold_saves();
    publish(*app, "SAVED", "VIEW", {}, [](Result<void>) {});
    std::promise<CommandAnswer> loaded;
    start_load(app->deck_file, CommandReply([&loaded](CommandAnswer answer) { loaded.set_value(std::move(answer)); }));
    release.set_value();
    const auto answer = loaded.get_future().get();
    EXPECT_EQ(answer.kind, CommandAnswer::Kind::Text);
    EXPECT_EQ(answer.text, "SAVED");
}

TEST_F(Publish, TheLaterOfTwoActionsWithOneIdWins)
{
    ASSERT_TRUE(publish_runs({ { "a", "pc-web", "https://first" }, { "b", "x", "y" }, { "a", "pc-text", "second" } }));
    EXPECT_EQ(app->actions->find("a"), (kelvor::Run { "a", "pc-text", "second" }));
}

TEST_F(Publish, AnEmptyListEmptiesTheMap)
{
    ASSERT_TRUE(publish_runs({ { "a", "pc-web", "https://a" } }));
    ASSERT_TRUE(publish_runs({}, "{}", "{\"buttons\":[1]}"));
    EXPECT_FALSE(app->actions->find("a"));
    EXPECT_EQ(*app->server->view().text, "{\"buttons\":[1]}");
}

TEST_F(Publish, SizeLimitForDeckAndViewAlike)
{
    ASSERT_TRUE(publish_runs({ { "old", "k", "v" } }, "OLD DECK", "OLD VIEW"));
    const std::string at_limit(publish_size_limit, 'd');
    const std::string over_limit(publish_size_limit + 1, 'd');
    struct Case {
        const char* name;
        const std::string& deck;
        const std::string& view;
        bool stored;
    };
    const Case cases[] = {
        { "deck over the limit", over_limit, "v", false },
        { "view over the limit", "d", over_limit, false },
        { "both at the limit", at_limit, at_limit, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto revision = app->server->view().revision;
        auto before = read_text(deck_path());
        auto result = publish_runs({ { "new", "k", "v" } }, c.deck, c.view);
        ASSERT_EQ(result.has_value(), c.stored);
        if (c.stored) {
            EXPECT_EQ(fs::file_size(deck_path()), publish_size_limit);
            EXPECT_EQ(app->server->view().text->size(), publish_size_limit);
            continue;
        }
        // A refused save leaves everything as it was: actions, view and file.
        EXPECT_EQ(result.error(), "The pictures are too large together");
        EXPECT_TRUE(app->actions->find("old"));
        EXPECT_FALSE(app->actions->find("new"));
        EXPECT_EQ(app->server->view().revision, revision);
        EXPECT_EQ(*app->server->view().text, "OLD VIEW");
        EXPECT_EQ(read_text(deck_path()), before);
    }
}

TEST_F(Publish, TheFirstPublishBacksUpTheDeckAsTheRunFoundIt)
{
    // Whatever the file holds is kept byte for byte, even what the editor could not read.
    const std::string found("{\"old\":true}\xff\x00\r\n", 16);
    leave_deck(found);
    ASSERT_TRUE(publish_runs({}, "SECOND"));
    EXPECT_EQ(read_text(backup_path()), found);
    EXPECT_EQ(read_text(deck_path()), "SECOND");
    EXPECT_TRUE(app->backup_done.load());
    // Later publishes of the same run leave the backup alone.
    ASSERT_TRUE(publish_runs({}, "THIRD"));
    EXPECT_EQ(read_text(backup_path()), found);
    EXPECT_EQ(read_text(deck_path()), "THIRD");
}

TEST_F(Publish, WithoutADeckFileThereIsNothingToBackUp)
{
    ASSERT_TRUE(publish_runs({}, "FIRST"));
    EXPECT_TRUE(app->backup_done.load());
    EXPECT_FALSE(fs::exists(backup_path()));
    // The deck file exists now, but this run's backup step is done.
    ASSERT_TRUE(publish_runs({}, "SECOND"));
    EXPECT_FALSE(fs::exists(backup_path()));
    EXPECT_EQ(read_text(deck_path()), "SECOND");
}

// A FIFO holds no buttons: there is nothing to back up, and the save neither waits for a writer nor is
// refused, so the run's saves reach the disk.
TEST_F(Publish, AFifoInPlaceOfTheDeckIsReplacedWithoutWaiting)
{
    fs::create_directories(home.data_folder());
    ASSERT_EQ(::mkfifo(deck_path().c_str(), 0600), 0);
    auto result = publish_runs({}, "SAVED");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_text(deck_path()), "SAVED");
    EXPECT_FALSE(fs::exists(backup_path()));
}

TEST_F(Publish, AFailedBackupKeepsTheDeckAndIsTriedAgain)
{
    leave_deck("ORIGINAL");
    // A folder, with something in it, holds the backup's name.
    fs::create_directories(backup_path() / "inside");
    auto result = publish_runs({ { "a", "k", "v" } }, "NEW", "NEW VIEW");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), backup_path().string() + ": " + platform::system_error_text(EISDIR));
    EXPECT_EQ(read_text(deck_path()), "ORIGINAL");
    EXPECT_FALSE(app->backup_done.load());
    // The actions and the view were replaced before the backup was tried.
    EXPECT_TRUE(app->actions->find("a"));
    EXPECT_EQ(*app->server->view().text, "NEW VIEW");

    fs::remove_all(backup_path());
    ASSERT_TRUE(publish_runs({}, "NEWER"));
    EXPECT_EQ(read_text(backup_path()), "ORIGINAL");
    EXPECT_EQ(read_text(deck_path()), "NEWER");
    EXPECT_TRUE(app->backup_done.load());
}

TEST_F(Publish, AFailedBackupWriteLeavesTheEarlierBackupWhole)
{
    // An earlier run's backup, and a deck that this run found.
    leave_deck("FOUND THIS RUN");
    write_text(backup_path(), "EARLIER BACKUP");
    // The backup's temporary file cannot be written: a folder holds its place.
    auto backup_part = home.data_folder() / "deck.backup.part";
    fs::create_directories(backup_part / "inside");
    auto result = publish_runs({}, "NEW");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), backup_part.string() + ": " + platform::system_error_text(EISDIR));
    EXPECT_EQ(read_text(backup_path()), "EARLIER BACKUP");
    EXPECT_EQ(read_text(deck_path()), "FOUND THIS RUN");
    EXPECT_FALSE(app->backup_done.load());

    // Once it can be written, the backup is replaced whole and no temporary file stays behind.
    fs::remove_all(backup_part);
    ASSERT_TRUE(publish_runs({}, "NEWER"));
    EXPECT_EQ(read_text(backup_path()), "FOUND THIS RUN");
    EXPECT_EQ(fs::status(backup_path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(backup_part));
    EXPECT_EQ(read_text(deck_path()), "NEWER");
}

TEST_F(Publish, AFailedWriteLeavesActionsViewAndBackupInPlace)
{
    leave_deck("ORIGINAL");
    // The temporary file's place is taken by a folder, so the new deck cannot be written.
    fs::create_directories(home.data_folder() / "deck.part" / "inside");
    auto result = publish_runs({ { "a", "k", "v" } }, "NEW", "NEW VIEW");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (home.data_folder() / "deck.part").string() + ": " + platform::system_error_text(EISDIR));
    EXPECT_EQ(read_text(deck_path()), "ORIGINAL");
    EXPECT_TRUE(app->actions->find("a"));
    EXPECT_EQ(*app->server->view().text, "NEW VIEW");
    EXPECT_TRUE(app->backup_done.load());
    EXPECT_EQ(read_text(backup_path()), "ORIGINAL");
}

TEST_F(Publish, WithoutADataFolderTheActionsAndViewStillChange)
{
    home.environment().unset("XDG_DATA_HOME");
    home.environment().unset("HOME");
    auto result = publish_runs({ { "a", "k", "v" } }, "NEW", "NEW VIEW");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("no folder for application data"), std::string::npos) << result.error();
    EXPECT_TRUE(app->actions->find("a"));
    EXPECT_EQ(*app->server->view().text, "NEW VIEW");
    EXPECT_FALSE(app->backup_done.load());
}

}
}
