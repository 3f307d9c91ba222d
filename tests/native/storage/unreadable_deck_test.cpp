#include "storage/unreadable_deck.h"

#include "temporary_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <vector>

namespace kelvor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::read_text;
using testing_support::TemporaryHome;
using testing_support::write_text;

// 2026-12-14 08:15:30 UTC.
const std::chrono::system_clock::time_point a_moment {
    std::chrono::sys_days { std::chrono::year { 2026 } / std::chrono::December / 14 } + 8h + 15min + 30s + 250ms
};

class UnreadableDeck : public testing::Test {
protected:
    fs::path deck_path() const { return home.data_folder() / "deck.json"; }
    void leave_deck(std::string_view content)
    {
        fs::create_directories(home.data_folder());
        write_text(deck_path(), content);
    }
    std::vector<std::string> kept_names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(home.data_folder())) {
            auto name = entry.path().filename().string();
            if (name.starts_with("deck.unreadable-"))
                names.push_back(name);
        }
        std::ranges::sort(names);
        return names;
    }

    TemporaryHome home;
};

TEST_F(UnreadableDeck, KeepsTheBytesInAPrivateFileNamedByTheTime)
{
    // Latin-1 text, a zero byte and a lone surrogate's UTF-8 form: no text at all, yet kept as it is.
    const std::string found("{\"name\":\"caf\xe9\"}\x00\xed\xa0\x80", 19);
    leave_deck(found);
    auto kept = keep_unreadable_deck(a_moment);
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(*kept, home.data_folder() / "deck.unreadable-20261214T081530Z.json");
    EXPECT_EQ(read_text(*kept), found);
    EXPECT_EQ(read_text(deck_path()), found);
    struct stat status { };
    ASSERT_EQ(::stat(kept->c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(home.data_folder() / "deck.unreadable-20261214T081530Z.part"));
}

TEST_F(UnreadableDeck, AnEarlierCopyIsNeverReplaced)
{
    leave_deck("first");
    auto first = keep_unreadable_deck(a_moment);
    leave_deck("second");
    auto second = keep_unreadable_deck(a_moment);
    leave_deck("third");
    auto third = keep_unreadable_deck(a_moment + 500ms);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(read_text(*first), "first");
    EXPECT_EQ(second->filename(), "deck.unreadable-20261214T081530Z-2.json");
    EXPECT_EQ(read_text(*second), "second");
    EXPECT_EQ(third->filename(), "deck.unreadable-20261214T081530Z-3.json");
    EXPECT_EQ(read_text(*third), "third");
}

TEST_F(UnreadableDeck, OnlyTheNewestFewStay)
{
    for (int start = 0; start < 8; ++start) {
        leave_deck("start " + std::to_string(start));
        ASSERT_TRUE(keep_unreadable_deck(a_moment + start * 1h));
    }
    // Files of the user's own beside them are not the program's to remove.
    write_text(home.data_folder() / "deck.unreadable-notes.txt", "mine");
    auto names = kept_names();
    ASSERT_EQ(names.size(), kept_unreadable_decks + 1);
    EXPECT_EQ(names.front(), "deck.unreadable-20261214T111530Z.json");
    EXPECT_EQ(read_text(home.data_folder() / names.front()), "start 3");
    EXPECT_EQ(read_text(home.data_folder() / "deck.unreadable-20261214T151530Z.json"), "start 7");
}

TEST_F(UnreadableDeck, FailsWithoutADeckOrWithSomethingThatIsNoFile)
{
    auto missing = keep_unreadable_deck(a_moment);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), deck_path().string() + ": there is no such file");

    fs::create_directories(home.data_folder());
    ASSERT_EQ(::mkfifo(deck_path().c_str(), 0600), 0);
    auto fifo = keep_unreadable_deck(a_moment);
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error(), deck_path().string() + ": not a regular file");
    EXPECT_TRUE(kept_names().empty());
}

}
}
