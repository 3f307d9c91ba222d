/*
 * Tests the commands whose answers can arrive after the dispatcher returns: the delayed test
 * action, the file and folder pickers, download and file_icon. CoreFixture supplies the test
 * shell, the app and its keyboard. The constructor hooks an observer onto the shell that stamps
 * each requested operation with its time and thread, so tests can check that an action waited its
 * delay and ran off the test thread. Each answer goes to a PendingAnswer, which a test reads at
 * once with answer() or waits on with wait_for(). shown() gives the answer as one comparable line.
 */
#include "app/async_commands.h"

#include "actions/file_icon.h"
#include "core_fixture.h"
#include "desktops/test/pending_answer.h"
#include "loopback_http_server.h"
#include "poll_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

namespace kelvor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::LoopbackHttpServer;
using testing_support::shown;
using Clock = std::chrono::steady_clock;

class AsyncCommands : public testing_support::CoreFixture {
protected:
    AsyncCommands()
    {
        // When and on which thread the shell was asked to open each address.
        shell.set_observer([this](const std::string& operation) {
            std::lock_guard guard { m_lock };
            m_seen[operation] = { Clock::now(), std::this_thread::get_id() };
        });
    }

    // Hands a call to the dispatcher as the bridge does and gives its answer channel, without waiting.
    PendingAnswer start(const std::string& name, json args)
    {
        PendingAnswer pending;
        // The call carries the reply end of pending, so the dispatcher's answer lands there
        // however late it comes.
        CommandCall call { name, std::move(args), WindowHandle { "main" }, {}, pending.reply() };
        EXPECT_TRUE(handle_command(shell, call));
        return pending;
    }

    struct Seen {
        Clock::time_point when;
        std::thread::id thread;
    };
    std::optional<Seen> seen(const std::string& operation)
    {
        std::lock_guard guard { m_lock };
        auto found = m_seen.find(operation);
        // A copy is returned while the lock is held, so the caller can read it while the observer
        // keeps writing.
        return found == m_seen.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::mutex m_lock;
    std::map<std::string, Seen> m_seen;
};

TEST_F(AsyncCommands, TestActionRunsOnAPoolThreadAfterItsDelay)
{
    PendingAnswer pending;
    const auto called = Clock::now();
    start_test_action(app->keyboard, pending.reply(), "pc-web", "https://example.com/", 150ms);
    // This is checked right after the call. With a 150 ms delay the answer cannot be there yet,
    // which shows that start_test_action returned without running the action.
    EXPECT_FALSE(pending.answer()); // The caller does not wait for the action.
    EXPECT_EQ(shown(pending.wait_for(20s)), "json: null");
    auto opened = seen("open_url https://example.com/");
    ASSERT_TRUE(opened);
    // The gap is measured from before the call, so it covers the whole delay however the pool
    // scheduled the job.
    EXPECT_GE(opened->when - called, 150ms);
    EXPECT_NE(opened->thread, std::this_thread::get_id());
}

TEST_F(AsyncCommands, TestActionAnswersTheActionsMessage)
{
    struct Case {
        std::string kind;
        std::string value;
        std::string answer;
    };
    const Case cases[] = {
        { "page", "2", "error: This button does nothing on the computer" },
        { "pc-web", "", "error: No web address is set" },
        { "pc-web", "ftp://example.com", "error: That is not a web address" },
        { "pc-open", "", "error: That file or folder was not found" },
        { "pc-keys", "Ctrl+Nope", "error: Unknown key: \"Nope\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.value);
        PendingAnswer pending;
        // A zero delay keeps the table fast. Each refusal comes back as the action's own message.
        start_test_action(app->keyboard, pending.reply(), c.kind, c.value, 0ms);
        EXPECT_EQ(shown(pending.wait_for(20s)), c.answer);
    }
    // After the table, the shell's own refusal text must pass through unchanged as the answer.
    shell.refuse("open_url");
    PendingAnswer refused;
    start_test_action(app->keyboard, refused.reply(), "pc-web", "https://example.com", 0ms);
    EXPECT_EQ(shown(refused.wait_for(20s)), "error: test shell refused open_url https://example.com");
}

TEST_F(AsyncCommands, EachTestActionWaitsItsDelayFromItsOwnCall)
{
    // A long delay, then a call with a short one: the second is answered while the first still waits, so it
    // did not wait behind it, and each waited its own delay from its own call. The program's delay is three
    // seconds; the long one leaves the second call seconds of room on a busy machine.
    const auto long_delay = 5s;
    const auto short_delay = 200ms;
    PendingAnswer first;
    PendingAnswer second;
    const auto first_called = Clock::now();
    start_test_action(app->keyboard, first.reply(), "pc-web", "https://first.example", long_delay);
    const auto second_called = Clock::now();
    start_test_action(app->keyboard, second.reply(), "pc-web", "https://second.example", short_delay);
    // The second call is waited on first. If both calls waited in one queue, the second would not
    // answer until the first's five seconds had passed.
    EXPECT_EQ(shown(second.wait_for(testing_support::patient_bound)), "json: null");
    EXPECT_FALSE(first.answer()) << "the first call was answered before its delay had passed";
    EXPECT_EQ(shown(first.wait_for(testing_support::patient_bound)), "json: null");
    auto first_opened = seen("open_url https://first.example");
    auto second_opened = seen("open_url https://second.example");
    ASSERT_TRUE(first_opened && second_opened);
    EXPECT_GE(first_opened->when - first_called, long_delay);
    EXPECT_GE(second_opened->when - second_called, short_delay);
    // The second is opened before the first even though it was called after it, so neither delay
    // was counted from the other call.
    EXPECT_LT(second_opened->when, first_opened->when);
}

TEST_F(AsyncCommands, ArgumentErrorsAnswerAtOnceAndStartNothing)
{
    // Answered before the dispatcher returns: nothing was left to wait three seconds or to fetch.
    const auto before = shell.operations();
    const std::pair<const char*, json> calls[] = {
        { "test_action", { { "kind", "pc-web" } } },
        { "test_action", { { "kind", "pc-web" }, { "value", 1 } } },
        { "download", { { "url", json::array() } } },
        { "file_icon", json::object() },
    };
    for (const auto& [name, args] : calls) {
        SCOPED_TRACE(name);
        auto pending = start(name, args);
        // rfind at position 0 is a prefix test, so any detail may follow. answer() is read without
        // waiting, so the error must already be there.
        EXPECT_EQ(shown(pending.answer()).rfind("error: invalid args `", 0), 0u) << shown(pending.answer());
    }
    EXPECT_EQ(shell.operations(), before);
}

TEST_F(AsyncCommands, PickersAnswerWhenTheDialogClosesWithoutHoldingTheLoop)
{
    struct Case {
        const char* command;
        Result<std::optional<std::string>> choice;
        std::string answer;
    };
    const Case cases[] = {
        { "pick_file", std::optional<std::string>("/home/ana/My files/été 2024.txt"),
            "json: \"/home/ana/My files/été 2024.txt\"" },
        { "pick_folder", std::optional<std::string>("/srv/a \"quoted\" \\ folder"),
            "json: \"/srv/a \\\"quoted\\\" \\\\ folder\"" },
        { "pick_file", std::optional<std::string>(), "json: null" },
        { "pick_folder", std::optional<std::string>(), "json: null" },
        { "pick_file", fail("the dialog could not be shown"), "error: the dialog could not be shown" },
    };
    // Dialogs stay open until close_dialog, so each case can check that the command has not
    // answered while its dialog is showing.
    shell.keep_dialogs_open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto pending = start(c.command, json::object());
        // Runs what the shell has queued. Coming back here with no answer yet shows that the open
        // dialog does not hold the loop.
        shell.run_pending();
        EXPECT_FALSE(pending.answer());
        ASSERT_EQ(shell.open_dialogs(), 1u);
        EXPECT_EQ(shell.operations().back(), c.command);
        // The user answers on another thread, as a desktop's dialog does.
        std::thread user([&] { EXPECT_TRUE(shell.close_dialog(c.choice)); });
        user.join();
        EXPECT_EQ(shown(pending.wait_for(20s)), c.answer);
        // Only a chosen path is parsed back. This shows that quotes, backslashes and non-ASCII
        // letters come through the JSON answer unchanged.
        if (c.answer.starts_with("json: \"")) {
            auto answer = pending.answer();
            ASSERT_TRUE(answer);
            EXPECT_EQ(json::parse(answer->text), **c.choice); // The path comes back unchanged.
        }
    }
}

class DownloadCommand : public AsyncCommands {
protected:
    DownloadCommand()
    {
        // Neither a proxy nor a settings file of whoever runs the tests may come between curl and the server.
        for (const char* name : { "NO_PROXY", "no_proxy" })
            home.environment().set(name, "127.0.0.1");
        home.environment().set("CURL_HOME", home.root().string());
        home.environment().set("XDG_CONFIG_HOME", home.root().string());
    }

    // Holds all 256 byte values, zero and high bytes included, so any text conversion of the body
    // would show in the comparison.
    static std::string every_byte()
    {
        std::string bytes;
        for (int value = 0; value < 256; ++value)
            bytes += static_cast<char>(value);
        return bytes;
    }

    // Only /picture succeeds. Any other target gets a 404, which the download command must turn
    // into its own message.
    LoopbackHttpServer server { [](const testing_support::HttpRequest& request, int socket) {
        if (request.target == "/picture")
            LoopbackHttpServer::send_response(socket, "200 OK", every_byte());
        else
            LoopbackHttpServer::send_response(socket, "404 Not Found", "no such page");
    } };
};

TEST_F(DownloadCommand, AnswersTheBodyAsRawBytesOrTheMessage)
{
    auto answer = shell.call("download", { { "url", server.url("/picture") } });
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->kind, CommandAnswer::Kind::Bytes) << shown(answer);
    const auto expected = every_byte();
    // The Bytes answer is compared byte for byte against every value sent.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer->bytes.data()), answer->bytes.size()), expected);

    EXPECT_EQ(call("download", { { "url", server.url("/missing") } }), "error: The website did not answer");
    // A scheme that is not a web one gets its own message, distinct from a server that fails.
    EXPECT_EQ(call("download", { { "url", "ftp://127.0.0.1/a.png" } }), "error: Not a web address");
}

TEST_F(AsyncCommands, FileIconAnswersTheIconAsCompactJsonOrTheMessage)
{
    std::filesystem::create_directories(home.temp()); // Where the temporary folder is made.
    testing_support::TemporaryFolder folder;
    auto icon = file_icon_rgba(folder.path().string());
    ASSERT_TRUE(icon.has_value()) << icon.error();
    auto answer = shell.call("file_icon", { { "path", folder.path().string() } });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, CommandAnswer::Kind::Json);
    // The answer is compared with file_icon_json of an icon read directly, so the command's text
    // must match it exactly. The prefix check then fixes the two leading numbers at 128, followed
    // by a nested array.
    EXPECT_EQ(answer->text, file_icon_json(*icon));
    EXPECT_TRUE(answer->text.starts_with("[128,128,[")) << answer->text.substr(0, 20);

    EXPECT_EQ(call("file_icon", { { "path", (folder.path() / "missing.txt").string() } }),
        "error: The system has no icon for that");
}

}
}
