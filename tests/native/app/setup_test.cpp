/*
 * Drives setup_app_with through a TestShell and checks what it does to the shell, the key file and
 * the server it starts. The fixture's prepare gives a shell the packaged window definitions, an
 * icon, an operation log and a setup hook that calls setup_app_with with starter(). So
 * shell.setup() runs the real setup against a starter that records the port, the shared server
 * state and the key file as they stand at that moment, then returns server_port. Tests first set
 * server_port, the home folder or shell refusals, then call setup and compare the log and the
 * recorded values.
 */
#include "app/setup.h"

#include "app/app.h"
#include "app/status.h"
#include "config/packaged_config.h"
#include "desktops/test/test_shell.h"
#include "platform/system_error.h"
#include "server/listener.h"
#include "temporary_environment.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>

namespace kelvor {
namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::TemporaryHome;
using testing_support::write_text;

// A start of the program in a test shell with the packaged configuration, whose phone server is a
// stand-in that records when it was started and with what.
class Setup : public ::testing::Test {
protected:
    // The default arguments leave the window shown, and HiddenSetup passes --hidden instead. This
    // observer is set after prepare's, so the main shell also records, at create_window, whether
    // the App state is already registered.
    explicit Setup(std::vector<std::string> arguments = { "/usr/bin/kelvor" })
        : shell(std::move(arguments))
    {
        prepare(shell);
        shell.set_observer([this](const std::string& operation) {
            note(operation);
            if (operation.starts_with("create_window"))
                app_registered_at_window = shell.state<App>() != nullptr;
        });
    }

    // A test shell with the program's window, an icon, a log of its operations and the setup hook.
    void prepare(TestShell& starting)
    {
        // The definitions come from the packaged configuration built with an empty asset table,
        // and they supply the window that the logs call main.
        starting.set_window_definitions(build_context(AssetTable {}).windows);
        starting.set_default_icon(AppIcon { 1, 1, { 1, 2, 3, 4 } });
        starting.set_observer([this](const std::string& operation) { note(operation); });
        starting.set_setup_hook([this](Shell& running) { return setup_app_with(running, starter()); });
    }

    ServerStarter starter()
    {
        // Reads the key file at the moment of the call, so tests can tell whether the key was
        // written before the server got it; a missing file shows as empty text and no permissions.
        // The returned copy of server_port is what setup takes as the bound port or as the
        // failure.
        return [this](std::shared_ptr<ServerShared> state, std::uint16_t port) -> Result<std::uint16_t> {
            note("start_server " + std::to_string(port));
            started_state = state;
            auto key_path = home.data_folder() / "key.txt";
            key_file_at_start = fs::exists(key_path) ? read_text(key_path) : "";
            key_file_permissions = fs::exists(key_path) ? fs::status(key_path).permissions() : fs::perms::none;
            return server_port;
        };
    }

    void note(const std::string& line)
    {
        // Each append holds the mutex, because note is reached both from the shell's observer and
        // from the starter.
        std::lock_guard guard { lock };
        log.push_back(line);
    }

    TemporaryHome home;
    TestShell shell;
    // 52627 is the first port, and the tests treat any other returned port as a different one;
    // assigning a failure here makes the server start fail.
    Result<std::uint16_t> server_port { std::uint16_t { 52627 } };
    std::mutex lock;
    std::vector<std::string> log;
    std::shared_ptr<ServerShared> started_state;
    std::string key_file_at_start;
    fs::perms key_file_permissions { fs::perms::none };
    // Stays empty unless the main shell's observer sees create_window.
    std::optional<bool> app_registered_at_window;
};

// The server starts before any window or tray exists, and the window is then shown, unminimized
// and focused, in that order.
TEST_F(Setup, RunsItsStepsInOrder)
{
    ASSERT_TRUE(shell.setup());
    EXPECT_EQ(log,
        (std::vector<std::string> { "start_server 52627", "create_window main", "create_tray", "show_window main",
            "unminimize_window main", "focus_window main" }));
    // The key was stored, private to the user, before the server got it.
    EXPECT_EQ(key_file_at_start.size(), 64u);
    // owner_read | owner_write is 0600, and the 64 digits above are the hex of a 32-byte key.
    EXPECT_EQ(key_file_permissions, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(started_state);
    // key_hex is the lower-case hex of the key, so here it equals the file's text exactly as
    // written.
    EXPECT_EQ(started_state->key_hex(), key_file_at_start);
    // A page that calls as soon as its window exists finds the state.
    EXPECT_EQ(app_registered_at_window, true);
    auto app = shell.state<App>();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->server, started_state);
    EXPECT_EQ(app->port, 52627);
    // backup_done starts false on a fresh start.
    EXPECT_FALSE(app->backup_done.load());
    EXPECT_TRUE(shell.window_state("main")->visible);
    // Setup leaves autostart off.
    EXPECT_FALSE(shell.autostart_on());
}

// Two starts in the same home. Each draws its own session token, while the second reads back the
// key file that the first wrote.
TEST_F(Setup, MakesAFreshSessionTokenEachRun)
{
    ASSERT_TRUE(shell.setup());
    auto session = started_state->session();
    EXPECT_EQ(session.size(), 32u);
    EXPECT_EQ(session.find_first_not_of("0123456789abcdef"), std::string::npos);

    // This second shell has no window definitions and no observer but runs the same hook, so
    // starter() overwrites started_state.
    TestShell second { { "kelvor" } };
    second.set_window_definitions({});
    second.set_default_icon(AppIcon { 1, 1, { 0, 0, 0, 0 } });
    second.set_setup_hook([this](Shell& running) { return setup_app_with(running, starter()); });
    // Kept because the second start replaces started_state.
    auto first_state = started_state;
    ASSERT_TRUE(second.setup());
    EXPECT_NE(started_state->session(), session);
    // The key stays from run to run.
    EXPECT_EQ(started_state->key(), first_state->key());
}

// Surrounding whitespace is ignored and upper-case digits are accepted: 64 'A's read as a key
// whose hex is 64 'a's.
TEST_F(Setup, KeepsAValidKeyAndReplacesAnInvalidOne)
{
    fs::create_directories(home.data_folder());
    const std::string upper(64, 'A');
    write_text(home.data_folder() / "key.txt", " " + upper + "\n");
    ASSERT_TRUE(shell.setup());
    EXPECT_EQ(started_state->key_hex(), std::string(64, 'a'));
    // Accepted as it stands: the file is not rewritten.
    EXPECT_EQ(read_text(home.data_folder() / "key.txt"), " " + upper + "\n");
}

// Sixty-three digits, one short of a key, count as no key, so a fresh 64-digit key is written and
// used.
TEST_F(Setup, ReplacesAKeyFileThatHoldsNoKey)
{
    fs::create_directories(home.data_folder());
    write_text(home.data_folder() / "key.txt", std::string(63, 'a'));
    ASSERT_TRUE(shell.setup());
    auto stored = read_text(home.data_folder() / "key.txt");
    EXPECT_EQ(stored.size(), 64u);
    EXPECT_EQ(started_state->key_hex(), stored);
}

// Loose permissions on a valid key are narrowed rather than the key replaced: the file goes from
// 0666 to 0600 and the folder from 0777 to owner_all, which is 0700.
TEST_F(Setup, TightensAnOpenDataFolderAndKeyFile)
{
    fs::create_directories(home.data_folder());
    const std::string key(64, 'b');
    write_text(home.data_folder() / "key.txt", key);
    fs::permissions(home.data_folder() / "key.txt", fs::perms(0666));
    fs::permissions(home.data_folder(), fs::perms(0777));
    ASSERT_TRUE(shell.setup());
    EXPECT_EQ(started_state->key_hex(), key);
    EXPECT_EQ(key_file_permissions, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(home.data_folder()).permissions(), fs::perms::owner_all);
}

// A folder at either name makes storing the key fail with EISDIR. The start stops before any shell
// operation or server start is logged.
TEST_F(Setup, AKeyThatCannotBeStoredStopsTheStartNamingTheFile)
{
    // No key to take from "key.txt", and a folder where the new one would go.
    for (const char* occupied : { "key.txt", "key.part" }) {
        SCOPED_TRACE(occupied);
        log.clear();
        fs::remove_all(home.data_folder());
        fs::create_directories(home.data_folder() / occupied / "inside");
        TestShell failing { { "kelvor" } };
        prepare(failing);
        auto set_up = failing.setup();
        ASSERT_FALSE(set_up);
        // The message joins the shell's two prefixes, the occupied path and the platform's text
        // for EISDIR.
        EXPECT_EQ(set_up.error().message,
            "Failed to setup app: error encountered during setup hook: " + (home.data_folder() / occupied).string()
                + ": " + platform::system_error_text(EISDIR));
        EXPECT_EQ(log, std::vector<std::string> {});
    }
}

// A port other than 52627, returned by the starter, is stored as it is.
TEST_F(Setup, APortOtherThanTheFirstIsKept)
{
    server_port = std::uint16_t { 40001 };
    ASSERT_TRUE(shell.setup());
    EXPECT_EQ(shell.state<App>()->port, 40001);
}

TEST_F(Setup, RunsOnWithoutAPhoneServer)
{
    // The starter returns a failure here, yet setup still succeeds, with no port but with the tray
    // and the visible window.
    server_port = fail("bind 0.0.0.0:0: Address already in use");
    ASSERT_TRUE(shell.setup());
    auto app = shell.state<App>();
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->port);
    EXPECT_TRUE(shell.tray());
    EXPECT_TRUE(shell.window_state("main")->visible);
}

// Uses the real start_server on port 0 with a thread function that always fails. Setup still
// succeeds, and the reason reaches both the status JSON and the error log.
TEST_F(Setup, AServerThreadThatCannotStartIsLoggedAndShownAsTheLinkBeingDown)
{
    // The system refuses every thread, so the server's accept thread, its first, cannot start.
    auto no_thread = [](void (*)(void*), void*, std::size_t) -> Result<void> {
        return fail("pthread_create: Resource temporarily unavailable (os error 11)");
    };
    // Replaces the hook set by prepare, so this start skips the recording starter and
    // started_state stays empty.
    shell.set_setup_hook([no_thread](Shell& running) {
        return setup_app_with(running, [no_thread](std::shared_ptr<ServerShared> state, std::uint16_t) {
            return start_server(std::move(state), 0, {}, phone_server_threads(no_thread));
        });
    });
    // The error log is read from this folder afterwards.
    fs::create_directories(home.temp());
    ASSERT_TRUE(shell.setup());
    // The program runs on without a link, and says why rather than showing one that nothing answers.
    auto app = shell.state<App>();
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->port);
    EXPECT_TRUE(shell.window_state("main")->visible);
    const std::string reason
        = "the phone server could not start its thread: pthread_create: Resource temporarily unavailable (os error 11)";
    EXPECT_EQ(
        status_command(*app), R"({"link":null,"connected":false,"otherPort":false,"linkDown":")" + reason + "\"}");
    const auto log = read_text(home.temp() / "kelvor-error.log");
    // Only the text from the colon and line break onwards is checked, whatever comes before it on
    // the log line.
    EXPECT_NE(log.find(":\nThe phone link is down: " + reason + "\n"), std::string::npos) << log;
}

// The press handler given to the server looks buttons up in app->actions at each press, so
// replacing the map changes the outcome without a new server.
TEST_F(Setup, PressesUseTheActionsOfTheState)
{
    ASSERT_TRUE(shell.setup());
    auto app = shell.state<App>();
    const auto& press = started_state->on_press();
    EXPECT_TRUE(std::holds_alternative<PressOutcome::NoSuchButton>(press("b1").value));
    // One entry with id b1 and a kind that no action knows.
    app->actions->replace(ActionsMap::entries_for({ { "b1", "no-such-kind", "" } }));
    // The press found the action and ran it; which message it gives is the action's business.
    EXPECT_TRUE(std::holds_alternative<PressOutcome::ActionFailed>(press("b1").value));
    // The lookup is case-sensitive, so B1 finds nothing.
    EXPECT_TRUE(std::holds_alternative<PressOutcome::NoSuchButton>(press("B1").value));
}

// Each failure stops setup with Stage::Setup and the shell's prefixed message. For a shell
// refusal, last is the refused operation itself. For a missing icon it is create_window, because
// the tray fails before create_tray is tried.
TEST_F(Setup, FailuresStopTheStart)
{
    struct Case {
        const char* refused; // The shell operation that fails, or the icon that is missing.
        std::string error;
        const char* last; // The last step that was tried.
    };
    const Case cases[] = {
        { "create_window", "test shell refused create_window main", "create_window main" },
        { "create_tray", "test shell refused create_tray", "create_tray" },
        { "icon", "missing icon", "create_window main" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        log.clear();
        TestShell failing { { "kelvor" } };
        prepare(failing);
        if (std::string(c.refused) == "icon")
            failing.set_default_icon(std::nullopt);
        else
            failing.refuse(c.refused);
        auto set_up = failing.setup();
        ASSERT_FALSE(set_up);
        EXPECT_EQ(set_up.error().stage, RunFailure::Stage::Setup);
        EXPECT_EQ(set_up.error().message, "Failed to setup app: error encountered during setup hook: " + c.error);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.last);
    }
}

// With neither XDG_DATA_HOME nor HOME set there is no data folder. The key then fails before the
// server or any window, and no App state is registered.
TEST_F(Setup, AFailedKeyStopsTheStartBeforeTheServer)
{
    // No folder can hold the key: neither variable names one.
    home.environment().unset("XDG_DATA_HOME");
    home.environment().unset("HOME");
    auto set_up = shell.setup();
    ASSERT_FALSE(set_up);
    EXPECT_NE(set_up.error().message.find("no folder for application data"), std::string::npos);
    EXPECT_EQ(log, std::vector<std::string> {});
    EXPECT_FALSE(shell.state<App>());
}

// The same fixture, started with --hidden.
class HiddenSetup : public Setup {
protected:
    HiddenSetup()
        : Setup({ "/usr/bin/kelvor", "--hidden" })
    {
    }
};

TEST_F(HiddenSetup, LeavesTheWindowHidden)
{
    ASSERT_TRUE(shell.setup());
    // The log ends at the tray, so none of the steps that bring the window forward run.
    EXPECT_EQ(log.back(), "create_tray");
    EXPECT_FALSE(shell.window_state("main")->visible);
    EXPECT_TRUE(shell.tray());
}

// started_hidden matches an argument only when it is exactly --hidden, at any position including
// the first. Other case, a suffix, a leading space, a missing letter, an embedded NUL or a single
// dash all fail, while a non-UTF-8 neighbour does not stop the match.
TEST(StartedHidden, Table)
{
    struct Case {
        std::vector<std::string> arguments;
        bool hidden;
    };
    const Case cases[] = {
        { { "kelvor" }, false },
        { { "kelvor", "--hidden" }, true },
        { { "kelvor", "--other", "--hidden", "x" }, true },
        // The program's own path counts as an argument too.
        { { "--hidden" }, true },
        { {}, false },
        { { "kelvor", "--Hidden" }, false },
        { { "kelvor", "--HIDDEN" }, false },
        { { "kelvor", "--hidden=1" }, false },
        { { "kelvor", " --hidden" }, false },
        { { "kelvor", "-hidden" }, false },
        { { "kelvor", "--hidde" }, false },
        { { "kelvor", std::string("--hidden\0", 9) }, false },
        { { "kelvor", "\xff", "--hidden" }, true },
    };
    for (const auto& c : cases) {
        // Brackets around each argument keep empty and space-led arguments visible in the trace.
        std::string shown;
        for (const auto& argument : c.arguments)
            shown += "[" + argument + "]";
        SCOPED_TRACE(shown);
        EXPECT_EQ(started_hidden(c.arguments), c.hidden);
    }
}

}
}
