#include "app/publish.h"

#include "platform/path_text.h"
#include "storage/data_files.h"
#include "storage/deck_files.h"

#include <filesystem>
#include <span>
#include <system_error>

namespace kelvor {

namespace {

// Copies "deck.json" as this run found it to "deck.backup.json", replacing an older backup. A deck
// file that cannot even be examined (most often: there is none yet) leaves nothing to keep, and nor
// does something that is no regular file (a FIFO): it holds no buttons, and refusing to save over it
// would keep every save of the run from reaching the disk.
Result<void> back_up_deck(const std::filesystem::path& deck_path)
{
    std::error_code status_error;
    auto status = std::filesystem::status(deck_path, status_error);
    if (status_error || !std::filesystem::is_regular_file(status))
        return {};
    TRY_ASSIGN(content, read_data_file(deck_path));
    // The file went away between the two looks; there is again nothing to keep.
    if (!content)
        return {};
    // Replaced whole or not at all, so that a save cut short never leaves a truncated backup.
    auto backup_path = deck_path.parent_path() / platform::path_from_utf8(deck_backup_file_name);
    return write_file_atomically(backup_path, std::as_bytes(std::span(*content)));
}

// Backs up the deck file if this run has not yet, then replaces it with `deck`.
Result<void> store_deck(App& app, const std::string& deck)
{
    // 1. Where the deck lives.
    TRY_ASSIGN(deck_path, app_file_path(deck_file_name));
    // 2. Once per run, keep the deck file as this run found it. A failed copy is tried again by the next
    //    publish, and until then the deck file is not overwritten.
    if (!app.backup_done.load())
        TRY(back_up_deck(deck_path));
    app.backup_done.store(true);
    // 3. Replace the deck file whole, or leave it as it was.
    return write_file_atomically(deck_path, std::as_bytes(std::span(deck)));
}

}

void publish(
    App& app, std::string deck, std::string view, std::vector<Run> actions, std::function<void(Result<void>)> done)
{
    // 1. Sizes first: a refused save changes nothing at all.
    if (deck.size() > publish_size_limit || view.size() > publish_size_limit)
        return done(fail("The pictures are too large together"));
    // 2. The new map is built before the lock is taken, so a press waits at most for the swap.
    app.actions->replace(ActionsMap::entries_for(std::move(actions)));
    // 3. The phone's view, set after the actions lock was released, never together with it.
    app.server->set_view(std::move(view));
    // 4. The files, after the saves before this one. The saves outlive no `App`: they are its last member,
    //    which waits for them before the rest goes.
    app.deck_file.add([&app, deck = std::move(deck), done = std::move(done)] { done(store_deck(app, deck)); });
}

}
