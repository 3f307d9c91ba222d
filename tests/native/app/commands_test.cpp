/*
 * Tests the command dispatcher through CoreFixture. Each call goes by name with JSON arguments,
 * and its answer comes back as a string that starts with "json: " for a value or "error: " for a
 * failure. The tests cover which names are handled and how argument errors read. They also cover
 * what each command changes on disk, in the server and in the test shell, and that a call refused
 * for its arguments changes nothing. File failures are caused by putting a folder, with something
 * inside, where a data file or its temporary file would go.
 */
#include "app/commands.h"

#include "app/status.h"
#include "core_fixture.h"
#include "desktops/test/pending_answer.h"
#include "platform/executable_path.h"
#include "platform/system_error.h"
#include "server/lan_address.h"
#include "storage/data_files.h"
#include "util/hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

namespace kelvor {
namespace {

using nlohmann::json;
using testing_support::CoreFixture;
using testing_support::key_of;
using testing_support::read_text;
using testing_support::write_text;

using Dispatcher = CoreFixture;

// The smallest arguments publish accepts: deck and view as strings (even the view "null") and
// actions as an empty array. Tests copy it and change one key.
const json valid_publish = { { "deck", "{}" }, { "view", "null" }, { "actions", json::array() } };

TEST_F(Dispatcher, NamesThatAreNoCommandAreNotHandled)
{
    // Byte for byte: letter case, spaces and prefixes all make another name.
    const char* names[] = { "Load", "LOAD", "", " load", "load ", "loadx", "publish\n", "get-autostart", "Status" };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // Through the fixture's call, the unknown name is refused with this exact text.
        EXPECT_EQ(call(name), std::string("error: Command ") + name + " not found");
        // The handler itself leaves such a call alone, answer and all, for the bridge to refuse.
        PendingAnswer pending;
        // The call names the main window and leaves the fourth field empty. pending.reply() gives
        // the handler the reply whose answer pending.answer() reports afterwards.
        CommandCall direct { name, json::object(), WindowHandle { "main" }, {}, pending.reply() };
        EXPECT_FALSE(handle_command(shell, direct));
        EXPECT_FALSE(pending.answer());
    }
}

TEST_F(Dispatcher, HandlesAndAnswersEachCommand)
{
    // command_names() must give these in exactly this order, not just the same set.
    const char* names[]
        = { "load", "status", "publish", "new_pairing", "open_website", "get_autostart", "set_autostart", "test_action",
              "pick_file", "pick_folder", "download", "file_icon", "keep_unreadable_deck", "check_shortcut" };
    // The shell admits exactly these names from the page.
    EXPECT_EQ(command_names(), std::vector<std::string>(std::begin(names), std::end(names)));
    for (const char* name : names) {
        SCOPED_TRACE(name);
        PendingAnswer pending;
        CommandCall direct { name, json::object(), WindowHandle { "main" }, {}, pending.reply() };
        EXPECT_TRUE(handle_command(shell, direct));
        // The handler may only have queued its work, so the shell's pending tasks run before the
        // wait.
        shell.run_pending();
        // Some answer from a thread of their own (`load` from the deck file's queue).
        auto answer = pending.wait_for(std::chrono::seconds(60));
        ASSERT_TRUE(answer);
        // Empty arguments can give an argument error for commands that need keys, and that passes
        // here. Only a not-found answer fails this check.
        EXPECT_EQ(testing_support::shown(answer).find("not found"), std::string::npos);
    }
}

TEST_F(Dispatcher, ArgumentErrors)
{
    struct Case {
        const char* command;
        json args;
        std::string error;
    };
    // Each error names the first argument that fails, then the command, then the reason. Because
    // publish checks deck before view, {view: 1} reports deck as missing rather than the view's
    // wrong type.
    const Case cases[] = {
        // A missing key, in the order the command takes its arguments.
        { "publish", json::object(),
            "invalid args `deck` for command `publish`: command publish missing required key deck" },
        { "publish", { { "deck", "d" } },
            "invalid args `view` for command `publish`: command publish missing required key view" },
        { "publish", { { "deck", "d" }, { "view", "v" } },
            "invalid args `actions` for command `publish`: command publish missing required key actions" },
        { "publish", { { "view", 1 } },
            "invalid args `deck` for command `publish`: command publish missing required key deck" },
        // An arguments value that is no object has no keys.
        { "publish", json::array({ "d", "v", json::array() }),
            "invalid args `deck` for command `publish`: command publish missing required key deck" },
        // A value of the wrong type.
        { "publish", { { "deck", 1 }, { "view", "v" }, { "actions", json::array() } },
            "invalid args `deck` for command `publish`: invalid type: integer `1`, expected a string" },
        { "publish", { { "deck", "d" }, { "view", nullptr }, { "actions", json::array() } },
            "invalid args `view` for command `publish`: invalid type: null, expected a string" },
        { "publish", { { "deck", "d" }, { "view", "v" }, { "actions", json::object() } },
            "invalid args `actions` for command `publish`: invalid type: map, expected a sequence" },
        { "publish", { { "deck", "d" }, { "view", "v" }, { "actions", json::array({ json::array({ "a", "b" }) }) } },
            "invalid args `actions` for command `publish`: invalid length 2, expected struct Run with 3 elements" },
        { "publish",
            { { "deck", "d" }, { "view", "v" }, { "actions", json::array({ { { "id", "a" }, { "kind", "k" } } }) } },
            "invalid args `actions` for command `publish`: missing field `value`" },
        { "set_autostart", json::object(),
            "invalid args `on` for command `set_autostart`: command set_autostart missing required key on" },
        { "set_autostart", { { "on", "true" } },
            "invalid args `on` for command `set_autostart`: invalid type: string \"true\", expected a boolean" },
        { "set_autostart", { { "on", 1 } },
            "invalid args `on` for command `set_autostart`: invalid type: integer `1`, expected a boolean" },
        { "set_autostart", { { "on", 0.5 } },
            "invalid args `on` for command `set_autostart`: invalid type: floating point `0.5`, expected a boolean" },
        { "test_action", { { "value", "v" } },
            "invalid args `kind` for command `test_action`: command test_action missing required key kind" },
        { "test_action", { { "kind", "pc-web" } },
            "invalid args `value` for command `test_action`: command test_action missing required key value" },
        { "test_action", { { "kind", json::array() }, { "value", "v" } },
            "invalid args `kind` for command `test_action`: invalid type: sequence, expected a string" },
        { "download", json::object(),
            "invalid args `url` for command `download`: command download missing required key url" },
        { "download", { { "URL", "https://x" } },
            "invalid args `url` for command `download`: command download missing required key url" },
        { "check_shortcut", { { "value", 5 } },
            "invalid args `value` for command `check_shortcut`: invalid type: integer `5`, expected a string" },
        { "file_icon", { { "path", false } },
            "invalid args `path` for command `file_icon`: invalid type: boolean `false`, expected a string" },
    };
    for (const auto& c : cases) {
        // The parentheses make the right side a std::string first, so the const char* command can
        // be added to it.
        SCOPED_TRACE(c.command + (" " + c.args.dump()));
        EXPECT_EQ(call(c.command, c.args), "error: " + c.error);
    }
}

TEST_F(Dispatcher, CheckShortcutAnswersWhatAPressOfItWouldFailWith)
{
    struct Case {
        const char* value;
        std::string answer;
    };
    // A JSON null answer means the shortcut is valid; otherwise the answer is the message as a
    // JSON string. Spaces around keys and lower case pass ("ctrl + f5"). "Ctrl+" reports an
    // unknown empty key, blanks alone mean no shortcut, and six keys exceed the limit of five.
    const Case cases[] = {
        { "Ctrl+Shift+Esc", "null" },
        { " ctrl + f5 ", "null" },
        { "Ctrl+Foo", R"("Unknown key: \"Foo\"")" },
        { "Ctrl+", R"("Unknown key: \"\"")" },
        { "   ", R"("No shortcut is set")" },
        { "A+B+C+D+E+F", R"("A shortcut can have at most five keys")" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(call("check_shortcut", { { "value", c.value } }), "json: " + c.answer);
    }
}

TEST_F(Dispatcher, ACallWhoseArgumentsCannotBeTakenChangesNothing)
{
    // The last action fails to read, after the deck and view were taken: still nothing of it applies.
    json args = valid_publish;
    // The first action is a valid three-element array. The second has one element, so reading
    // fails only at the last item.
    args["actions"] = json::array({ json::array({ "a", "pc-web", "https://x" }), json::array({ "b" }) });
    EXPECT_NE(call("publish", args).find("error: invalid args `actions`"), std::string::npos);
    // Revision 0 means no view was ever published; there is also no action, no deck file and no
    // backup.
    EXPECT_EQ(app->server->view().revision, 0u);
    EXPECT_FALSE(app->actions->find("a"));
    EXPECT_FALSE(std::filesystem::exists(home.data_folder() / "deck.json"));
    EXPECT_FALSE(app->backup_done.load());

    // set_autostart also fails before reaching the shell, so no enable_autostart operation is
    // recorded.
    EXPECT_NE(call("set_autostart", { { "on", "true" } }).find("error: invalid args `on`"), std::string::npos);
    auto operations = shell.operations();
    EXPECT_EQ(std::ranges::count(operations, "enable_autostart"), 0);
    EXPECT_FALSE(shell.autostart_on());
}

TEST_F(Dispatcher, PublishThroughTheBridge)
{
    json args = valid_publish;
    // The non-ASCII letter shows that the deck text is stored byte for byte.
    args["deck"] = "{\"pages\":[\"ü\"]}";
    args["view"] = "{\"v\":1}";
    // Actions are given here as objects with id, kind and value; the earlier cases show
    // three-element arrays are read as well.
    args["actions"] = json::array({ { { "id", "a" }, { "kind", "pc-web" }, { "value", "https://x" } } });
    EXPECT_EQ(call("publish", args), "json: null");
    EXPECT_EQ(read_text(home.data_folder() / "deck.json"), "{\"pages\":[\"ü\"]}");
    EXPECT_EQ(*app->server->view().text, "{\"v\":1}");
    EXPECT_EQ(app->actions->find("a")->value, "https://x");
}

TEST_F(Dispatcher, LoadAnswersTheDeckTextAsAString)
{
    // With no deck file yet, load answers null rather than an error.
    EXPECT_EQ(call("load"), "json: null");
    const std::string deck = "{\"name\":\"Tab\\t\\\"quoted\\\"\",\"emoji\":\"🎛\"}\n";
    std::filesystem::create_directories(home.data_folder());
    write_text(home.data_folder() / "deck.json", deck);
    // shell.call gives the raw answer. Kind Text means the deck comes back as a string, not parsed
    // JSON, so the escapes, the emoji and the trailing newline come back unchanged.
    auto answer = shell.call("load", json::object());
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->kind, CommandAnswer::Kind::Text);
    EXPECT_EQ(answer->text, deck);
    // A file that is not valid UTF-8 fails the load, and the error names the file.
    write_text(home.data_folder() / "deck.json", "\xff");
    EXPECT_EQ(call("load"),
        "error: Cannot read " + (home.data_folder() / "deck.json").string() + ": stream did not contain valid UTF-8");
}

TEST_F(Dispatcher, StatusAnswersCompactJsonInItsKeyOrder)
{
    auto answer = shell.call("status", json::object());
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->kind, CommandAnswer::Kind::Json);
    // The link depends on the machine's network; everything else of the bytes is fixed.
    auto address = lan_ipv4();
    // The expected link is rebuilt from the address, port 52627 and the hex form of key_of(7), so
    // it must match how the status command builds its link.
    std::string link = address ? "\"" + pairing_link(*address, 52627, hex_encode(key_of(7))) + "\"" : "null";
    EXPECT_EQ(answer->text, "{\"link\":" + link + ",\"connected\":false,\"otherPort\":false}");
    // After hear_phone only connected turns true; the link and otherPort stay the same.
    hear_phone();
    EXPECT_EQ(call("status"), "json: {\"link\":" + link + ",\"connected\":true,\"otherPort\":false}");
}

TEST_F(Dispatcher, NewPairingReplacesTheKeyAndForgetsThePhone)
{
    hear_phone();
    EXPECT_EQ(call("new_pairing"), "json: null");
    auto stored = read_text(home.data_folder() / "key.txt");
    // The stored key is 64 characters and equals the server's hex key. It differs from key_of(7),
    // and the phone is forgotten.
    EXPECT_EQ(stored.size(), 64u);
    EXPECT_EQ(app->server->key_hex(), stored);
    EXPECT_NE(app->server->key(), key_of(7));
    EXPECT_FALSE(app->server->phone_connected());
}

TEST_F(Dispatcher, NewPairingThatCannotStoreTheKeyKeepsTheOldOne)
{
    // The temporary file's place is taken by a folder, so the new key cannot be written.
    std::filesystem::create_directories(home.data_folder() / "key.part" / "inside");
    hear_phone();
    auto answer = call("new_pairing");
    // rfind with position 0 only checks that the answer starts with "error: ".
    EXPECT_EQ(answer.rfind("error: ", 0), 0u) << answer;
    // A key that cannot be stored leaves the server with key_of(7) and the phone still connected.
    EXPECT_EQ(app->server->key(), key_of(7));
    EXPECT_TRUE(app->server->phone_connected());
}

TEST_F(Dispatcher, DataFileFailuresNameTheFile)
{
    struct Case {
        const char* command;
        const char* occupied; // The data file whose place a folder takes.
        const char* prefix; // The command's own words before the path.
    };
    // publish also backs up the deck, so any of four files can fail it. For publish and
    // new_pairing, the error starts with the path itself.
    const Case cases[] = {
        { "load", "deck.json", "Cannot read " },
        // The backup step reads the deck file first.
        { "publish", "deck.json", "" },
        { "publish", "deck.backup.json", "" },
        { "publish", "deck.backup.part", "" },
        { "publish", "deck.part", "" },
        { "new_pairing", "key.txt", "" },
        { "new_pairing", "key.part", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with a folder at " + c.occupied);
        // Each case starts from an empty data folder and clears backup_done, so the backup step
        // runs again and no case depends on an earlier one.
        std::filesystem::remove_all(home.data_folder());
        app->backup_done.store(false);
        std::filesystem::create_directories(home.data_folder());
        auto occupied = home.data_folder() / c.occupied;
        // A deck to back up, unless a folder stands in its place.
        if (occupied.filename() != "deck.json")
            write_text(home.data_folder() / "deck.json", "{\"earlier\":1}");
        std::filesystem::create_directories(occupied / "inside");

        // publish needs valid arguments to get as far as the files; the other two commands take
        // none.
        auto answer = std::string(c.command) == "publish" ? call("publish", valid_publish) : call(c.command);
        EXPECT_EQ(
            answer, "error: " + std::string(c.prefix) + occupied.string() + ": " + platform::system_error_text(EISDIR));
    }
}

TEST_F(Dispatcher, OpenWebsiteHandsTheProductPageToTheOpener)
{
    EXPECT_EQ(call("open_website"), "json: null");
    // The shell records the URL it was asked to open as its latest operation.
    EXPECT_EQ(shell.operations().back(), "open_url https://kelvor.app");
    // Once open_url is refused, the command answers with the shell's error text unchanged.
    shell.refuse("open_url");
    EXPECT_EQ(call("open_website"), "error: test shell refused open_url https://kelvor.app");
}

TEST_F(Dispatcher, StartAtLoginIsSwitchedAndReadBack)
{
    EXPECT_EQ(call("get_autostart"), "json: false");
    EXPECT_EQ(call("set_autostart", { { "on", true } }), "json: null");
    EXPECT_EQ(call("get_autostart"), "json: true");
    EXPECT_EQ(call("set_autostart", { { "on", false } }), "json: null");
    EXPECT_EQ(call("get_autostart"), "json: false");
    auto operations = shell.operations();
    EXPECT_EQ(std::vector<std::string>(operations.end() - 2, operations.end()),
        (std::vector<std::string> { "enable_autostart", "disable_autostart" }));
    // The entry starts this very program, hidden, under the program's identifier and name.
    auto entry = shell.autostart_entry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->identifier, "com.quorvane.kelvor");
    EXPECT_EQ(entry->name, "Kelvor");
    // The entry's program is the path of the running executable.
    EXPECT_EQ(entry->program, platform::executable_path().value());
    EXPECT_EQ(entry->arguments, std::vector<std::string> { "--hidden" });

    // Refusing each shell operation shows that both commands pass the shell's error text on
    // unchanged.
    shell.refuse("enable_autostart");
    shell.refuse("autostart_enabled");
    EXPECT_EQ(call("set_autostart", { { "on", true } }), "error: test shell refused enable_autostart");
    EXPECT_EQ(call("get_autostart"), "error: test shell refused autostart_enabled");
}

}
}
