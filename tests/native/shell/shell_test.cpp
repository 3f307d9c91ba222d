/*
 * Tests the logic every Shell shares by driving BareShell, a subclass whose platform hooks do
 * nothing or answer at once, so that no desktop is needed. The tests call the deliver_* entry
 * points as a platform would, then check what reached the page through PageSide, which gathers
 * answers under a mutex from whichever thread sends them. The tests cover the per-type state
 * registry, CommandReply's single-answer rule, which command calls reach the handler, the one-time
 * setup hook, second starts queued until setup succeeds, file dialogs, window events and menu
 * checks. TestShellCalls checks the same admission rules through CoreFixture's test shell and its
 * command table.
 */
#include "shell/shell.h"

#include "config/app_origin.h"
#include "core_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace kelvor {
namespace {

using nlohmann::json;

// Realises nothing of the desktop: just enough to reach the logic every shell shares.
class BareShell final : public Shell {
public:
    // The using-declarations below make the protected delivery and setup entry points public, so
    // each test can act as the platform that would normally call them.
    BareShell()
        : Shell({ "kelvor" })
    {
    }
    using Shell::deliver_command;
    using Shell::deliver_second_instance;
    using Shell::deliver_window_event;
    using Shell::run_setup_hook;

protected:
    // Returns at once without an event loop; no test here relies on run().
    tl::expected<int, RunFailure> run_impl(std::shared_ptr<const PackagedConfig>) override { return 0; }
    void exit_impl(int) override { }
    // Runs the task inline on the caller's thread, so anything the shell posts has finished before
    // the posting call returns, and the tests can check results right after each call.
    void post_impl(std::function<void()> task) override { task(); }
    // Reports a pick that ended with nothing chosen, synchronously; the file-dialog test expects
    // exactly this empty optional once dialogs are added.
    void pick_impl(PickKind, PickCallback done) override { done(std::optional<std::string> {}); }
    const std::vector<WindowSettings>& window_definitions_impl() const override
    {
        // The definitions' type is incomplete here, and no test of the shared logic reads them.
        std::abort();
    }
    // Window creation always fails here, so no test can depend on a real window existing.
    Result<WindowHandle> create_window_impl(const WindowSettings&) override { return fail("none"); }
    std::optional<WindowHandle> find_window_impl(const std::string&) const override { return {}; }
    Result<void> show_window_impl(const WindowHandle&) override { return {}; }
    Result<void> unminimize_window_impl(const WindowHandle&) override { return {}; }
    Result<void> focus_window_impl(const WindowHandle&) override { return {}; }
    Result<void> hide_window_impl(const WindowHandle&) override { return {}; }
    std::optional<AppIcon> default_window_icon_impl() const override { return {}; }
    Result<void> create_tray_impl(TraySettings) override { return {}; }
};

// Collects what reaches the page, from whichever thread answers.
struct PageSide {
    std::mutex lock;
    std::vector<CommandAnswer> answers;
    // Each call gives a fresh CommandReply whose callback appends under the lock. The lambda
    // captures this, so the PageSide must outlive every copy of the reply, including the answer
    // sent when the last copy is dropped unanswered.
    CommandReply reply()
    {
        return CommandReply { [this](CommandAnswer answer) {
            std::lock_guard guard { lock };
            answers.push_back(std::move(answer));
        } };
    }
};

// State is kept in one slot per type: a second manage of the same type returns false and leaves
// the first object in place, while another type fills its own slot.
TEST(ShellStateRegistry, FirstRegistrationOfATypeWins)
{
    BareShell shell;
    struct Counter {
        int value;
    };
    EXPECT_EQ(shell.state<Counter>(), nullptr);
    auto first = std::make_shared<Counter>(Counter { 1 });
    EXPECT_TRUE(shell.manage(first));
    EXPECT_FALSE(shell.manage(std::make_shared<Counter>(Counter { 2 })));
    EXPECT_EQ(shell.state<Counter>(), first);
    // Another type has a slot of its own.
    EXPECT_EQ(shell.state<std::string>(), nullptr);
    EXPECT_TRUE(shell.manage(std::make_shared<std::string>("x")));
    EXPECT_EQ(*shell.state<std::string>(), "x");
    EXPECT_EQ(shell.state<Counter>()->value, 1);
}

// Eight threads each reject through their own copy. All copies share one answered state, so
// exactly one rejection reaches the page and a later resolve through the original copy is dropped.
TEST(CommandReply, OnlyTheFirstAnswerOfAllCopiesReachesThePage)
{
    PageSide page;
    {
        auto reply = page.reply();
        std::vector<std::thread> racers;
        for (int index = 0; index < 8; ++index)
            racers.emplace_back([copy = reply, index]() mutable { copy.reject(std::to_string(index)); });
        for (auto& racer : racers)
            racer.join();
        EXPECT_TRUE(reply.answered());
        // Already answered by a racer, so this second answer must not reach the page.
        reply.resolve_json("null");
    }
    ASSERT_EQ(page.answers.size(), 1u);
    EXPECT_EQ(page.answers[0].kind, CommandAnswer::Kind::Error);
}

TEST(CommandReply, AnswerFormsArriveUnchanged)
{
    PageSide page;
    page.reply().resolve_json(R"({"link":null})");
    page.reply().resolve_bytes({ std::byte { 0 }, std::byte { 0xff } });
    page.reply().reject("Cannot read");
    ASSERT_EQ(page.answers.size(), 3u);
    EXPECT_EQ(page.answers[0].kind, CommandAnswer::Kind::Json);
    EXPECT_EQ(page.answers[0].text, R"({"link":null})");
    EXPECT_EQ(page.answers[1].kind, CommandAnswer::Kind::Bytes);
    EXPECT_EQ(page.answers[1].bytes, (std::vector<std::byte> { std::byte { 0 }, std::byte { 0xff } }));
    EXPECT_EQ(page.answers[2].kind, CommandAnswer::Kind::Error);
    EXPECT_EQ(page.answers[2].text, "Cannot read");
}

// Once the last copy, here the moved-to one, is destroyed without an answer, the page still gets
// one Error with a non-empty text. The moved-from copy does not count as a live copy that could
// answer later.
TEST(CommandReply, DroppingEveryCopyUnansweredStillSettlesTheCall)
{
    PageSide page;
    {
        auto reply = page.reply();
        auto copy = reply;
        auto moved = std::move(copy);
        EXPECT_FALSE(moved.answered());
    }
    ASSERT_EQ(page.answers.size(), 1u);
    EXPECT_EQ(page.answers[0].kind, CommandAnswer::Kind::Error);
    EXPECT_FALSE(page.answers[0].text.empty());
}

// The address of the program's own page; only calls carrying exactly this page address are
// admitted in the tests below.
const std::string own_page = std::string(app_origin) + "/index.html";

// Names are case-sensitive, so "Load" is unknown. A name that is admitted but that the handler
// returns false for gets the same "not found" error. A reply kept by the handler stays open until
// it is answered later.
TEST(ShellCommands, UnhandledNamesAreAnsweredNotFoundAndHandledOnesByTheirCommand)
{
    BareShell shell;
    std::optional<CommandReply> kept;
    shell.set_command_handler(
        [&](Shell&, CommandCall& call) {
            if (call.name == "load") {
                call.reply.resolve_json("null");
                return true;
            }
            if (call.name == "pick_file") {
                kept = call.reply; // Answered later, as an asynchronous command does.
                return true;
            }
            return false;
        },
        { "load", "pick_file", "status" });
    PageSide page;
    shell.deliver_command({ "Load", nlohmann::json::object(), { "main" }, own_page, page.reply() });
    shell.deliver_command({ "load", nlohmann::json::object(), { "main" }, own_page, page.reply() });
    shell.deliver_command({ "pick_file", nlohmann::json::object(), { "main" }, own_page, page.reply() });
    // Admitted, but the handler leaves it: the page learns the same as for an unknown name.
    shell.deliver_command({ "status", nlohmann::json::object(), { "main" }, own_page, page.reply() });
    // Three, not four: the pick_file reply is held in kept and has not been answered yet.
    ASSERT_EQ(page.answers.size(), 3u);
    EXPECT_EQ(page.answers[0].text, "Command Load not found");
    EXPECT_EQ(page.answers[0].kind, CommandAnswer::Kind::Error);
    EXPECT_EQ(page.answers[1].text, "null");
    EXPECT_EQ(page.answers[2].text, "Command status not found");
    kept->resolve_json(R"("/tmp/a b")");
    ASSERT_EQ(page.answers.size(), 4u);
    EXPECT_EQ(page.answers[3].text, R"("/tmp/a b")");
}

// A call reaches the handler only when it comes from window "main", from the own page and with a
// name in the handler's list. An empty page address, a web page or a local-network address is
// refused with the same "not found" text as an unknown name.
TEST(ShellCommands, OnlyTheHandlersNamesFromTheOwnPageOfWindowMainReachTheHandler)
{
    struct Case {
        std::string what;
        std::string window;
        std::string page;
        std::string name;
        std::string answer;
    };
    const Case cases[] = {
        { "a command of the handler", "main", own_page, "load", "handled load" },
        { "a name outside the handler's", "main", own_page, "open_url", "Command open_url not found" },
        { "a shell facility's command", "main", own_page, "plugin:dialog|open",
            "Command plugin:dialog|open not found" },
        { "another window", "settings", own_page, "load", "Command load not found" },
        { "a web page", "main", "https://example.com/index.html", "load", "Command load not found" },
        { "a page of the local network", "main", "http://192.168.1.20:52627/", "load", "Command load not found" },
        { "a page whose address was not told", "main", "", "load", "Command load not found" },
    };
    // Each case builds a new shell, so no case depends on state left by an earlier one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BareShell shell;
        shell.set_command_handler(
            [](Shell&, CommandCall& call) {
                call.reply.resolve_json("handled " + call.name);
                return true;
            },
            { "load", "status" });
        PageSide page;
        shell.deliver_command({ c.name, nlohmann::json::object(), { c.window }, c.page, page.reply() });
        ASSERT_EQ(page.answers.size(), 1u);
        EXPECT_EQ(page.answers[0].text, c.answer);
    }
}

// The test shell's calls take the same way in as a window's page: the program's command table decides
// the names, and a call from elsewhere changes nothing.
using TestShellCalls = testing_support::CoreFixture;

// Refused calls must leave no trace: autostart stays off and no operation is recorded. The
// two-argument call form is the one that goes through, from the own page of the main window.
TEST_F(TestShellCalls, RefuseNamesOutsideTheTableAndCallsFromElsewhere)
{
    using testing_support::shown;
    const json switch_on = { { "on", true } };
    EXPECT_EQ(
        shown(shell.call("open_url", { { "address", "https://example.com" } })), "error: Command open_url not found");
    EXPECT_EQ(shown(shell.call("enable_autostart", json::object())), "error: Command enable_autostart not found");
    EXPECT_EQ(shown(shell.call("set_autostart", switch_on, { "settings", own_page })),
        "error: Command set_autostart not found");
    EXPECT_EQ(shown(shell.call("set_autostart", switch_on, { "main", "https://example.com/" })),
        "error: Command set_autostart not found");
    EXPECT_FALSE(shell.autostart_on());
    EXPECT_TRUE(shell.operations().empty());
    // The same call from the program's own page goes through.
    EXPECT_EQ(shown(shell.call("set_autostart", switch_on)), "json: null");
    EXPECT_TRUE(shell.autostart_on());
}

// A failing hook gives a Setup-stage RunFailure whose message is the hook's text behind a fixed
// prefix. A second run_setup_hook succeeds without calling the hook again, so runs stays at 1 even
// after a failure.
TEST(ShellSetup, HookRunsOnceAndItsFailureBecomesTheFatalText)
{
    BareShell shell;
    int runs = 0;
    shell.set_setup_hook([&](Shell&) -> Result<void> {
        ++runs;
        return fail("missing icon");
    });
    auto first = shell.run_setup_hook();
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().stage, RunFailure::Stage::Setup);
    EXPECT_EQ(first.error().message, "Failed to setup app: error encountered during setup hook: missing icon");
    EXPECT_TRUE(shell.run_setup_hook());
    EXPECT_EQ(runs, 1);
}

// A second start may reach the running instance before its setup has made the window: it is kept,
// and handed over once the setup has succeeded, in the order the starts came.
TEST(ShellSecondStart, StartsBeforeTheSetupAreHandedOverAfterItInOrder)
{
    // Second starts delivered before setup are queued and handed over only after the hook
    // succeeds. A start delivered from inside the hook goes to the end of the same queue.
    BareShell shell;
    bool window_made = false;
    std::vector<std::vector<std::string>> handed; // Each start's arguments, then its working folder.
    shell.set_single_instance_handler(
        [&](Shell&, const std::vector<std::string>& arguments, const std::string& working_folder) {
            EXPECT_TRUE(window_made) << "handed over before the setup made the window";
            handed.push_back(arguments);
            handed.back().push_back(working_folder);
        });
    shell.set_setup_hook([&](Shell&) -> Result<void> {
        // The event loop may turn inside the setup and bring one more.
        shell.deliver_second_instance({ "kelvor", "during" }, "/during");
        window_made = true;
        return {};
    });
    // Setup has not run yet, so this start and the next one are only queued.
    shell.deliver_second_instance({ "kelvor", "--hidden" }, "/home/user");
    shell.deliver_second_instance({ "kelvor" }, "");
    EXPECT_TRUE(handed.empty());

    ASSERT_TRUE(shell.run_setup_hook());
    const std::vector<std::vector<std::string>> early {
        { "kelvor", "--hidden", "/home/user" },
        { "kelvor", "" },
        { "kelvor", "during", "/during" },
    };
    // Handed over in arrival order. The start delivered inside the hook comes last because it
    // arrived after the two earlier ones.
    EXPECT_EQ(handed, early);

    // Once set up, a second start is handed over at once, and the early ones are not handed again.
    shell.deliver_second_instance({ "kelvor", "later" }, "/tmp");
    ASSERT_EQ(handed.size(), 4u);
    EXPECT_EQ(handed.back(), (std::vector<std::string> { "kelvor", "later", "/tmp" }));
    // A second setup run must not hand the queued starts over again, so the count stays at four.
    ASSERT_TRUE(shell.run_setup_hook());
    EXPECT_EQ(handed.size(), 4u);
}

// Before add_file_dialogs, a pick fails at once with a fixed error and never reaches pick_impl.
// After it, the result is what pick_impl gave, here an empty choice.
TEST(ShellFacilities, FileDialogsFailUntilTheyAreAdded)
{
    BareShell shell;
    std::optional<Result<std::optional<std::string>>> picked;
    shell.pick_folder([&](Result<std::optional<std::string>> result) { picked = std::move(result); });
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, Result<std::optional<std::string>>(fail("file dialogs were not set up")));

    shell.add_file_dialogs();
    shell.pick_file([&](Result<std::optional<std::string>> result) { picked = std::move(result); });
    EXPECT_EQ(*picked, Result<std::optional<std::string>>(std::optional<std::string> {}));
}

// The event passed to the handler is the one returned by deliver_window_event, so prevent_close in
// the handler shows up in the result, and the handler sees the window's handle.
TEST(ShellWindows, TheHandlerCanKeepAWindowOpen)
{
    BareShell shell;
    std::vector<WindowHandle> seen;
    shell.set_window_event_handler([&](Shell&, const WindowHandle& window, WindowEvent& event) {
        seen.push_back(window);
        event.prevent_close();
    });
    EXPECT_TRUE(shell.deliver_window_event({ "main" }, WindowEvent::Kind::CloseRequested).close_prevented());
    EXPECT_EQ(seen, (std::vector<WindowHandle> { { "main" } }));
}

// make_menu_item rejects an empty id. make_menu rejects duplicate ids and an empty item list, and
// keeps the items in the order given.
TEST(ShellMenus, ItemsNeedIdsAndAMenuDistinctOnes)
{
    ASSERT_TRUE(Shell::make_menu_item("open", "Open Kelvor", true));
    EXPECT_FALSE(Shell::make_menu_item("", "Nameless", true));
    auto open = *Shell::make_menu_item("open", "Open Kelvor", true);
    auto quit = *Shell::make_menu_item("quit", "Quit", true);
    auto menu = Shell::make_menu({ open, quit });
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items.size(), 2u);
    EXPECT_EQ(menu->items[0].text, "Open Kelvor");
    EXPECT_FALSE(Shell::make_menu({ open, open }));
    EXPECT_FALSE(Shell::make_menu({}));
}

}
}
