#include "actions/run_action.h"

#include "desktops/test/test_shell.h"
#include "temporary_environment.h"
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvor {
namespace {

using testing_support::TemporaryFolder;
using testing_support::write_text;

// What an action gave, as one comparable line: "ok" or the message.
std::string outcome(const Result<void>& result)
{
    return result ? "ok" : "message: " + result.error();
}

// Puts the working folder back as it was, whatever the test did.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::filesystem::path& folder)
        : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

// Actions on a test shell that records what it is asked to open, with no display, so that keyboard
// actions that pass their checks end at the system refusing the keys instead of typing anywhere.
class RunAction : public testing::Test {
protected:
    RunAction()
    {
        std::filesystem::create_directories(items.path() / "Mes documents é");
        write_text(items.path() / "notes.txt", "n");
        std::filesystem::create_symlink(items.path() / "notes.txt", items.path() / "link to notes");
        std::filesystem::create_symlink(items.path() / "gone", items.path() / "dangling");
    }

    std::string item(std::string_view name) const { return (items.path() / name).string(); }

    std::shared_ptr<TestShell> shell_handle { std::make_shared<TestShell>(std::vector<std::string> { "kelvor" }) };
    TestShell& shell { *shell_handle };
    platform::StandInScope stand_in { shell.system_stand_in() };
    platform::Keyboard keyboard;
    TemporaryFolder items;
    testing_x::ScopedDisplay no_display { nullptr };
};

TEST_F(RunAction, Table)
{
    struct Case {
        std::string kind;
        std::string value;
        std::string result;
        std::string operation; // What the shell was asked to open; empty for nothing.
    };
    const std::string no_web = "message: No web address is set";
    const std::string not_web = "message: That is not a web address";
    const std::string not_found = "message: That file or folder was not found";
    const std::string blocked = "message: The system blocked the keys";
    const std::string does_nothing = "message: This button does nothing on the computer";
    const Case cases[] = {
        // Web addresses: the two schemes in any letter case, handed to the opener with the scheme in lower
        // case; a set address that is no web address is told apart from none at all.
        { "pc-web", "https://example.com/a?b=1#c", "ok", "open_url https://example.com/a?b=1#c" },
        { "pc-web", "HTTPS://Example.com/A", "ok", "open_url https://Example.com/A" },
        { "pc-web", "Http://example.com", "ok", "open_url http://example.com" },
        { "pc-web", "http://localhost:8080", "ok", "open_url http://localhost:8080" },
        { "pc-web", "https://例え.jp/ü", "ok", "open_url https://例え.jp/ü" },
        { "pc-web", "", no_web, "" },
        { "pc-web", "http://", not_web, "" },
        { "pc-web", "https:///example.com", not_web, "" },
        { "pc-web", "https://example.com/ ", not_web, "" },
        { "pc-web", " https://example.com", not_web, "" },
        { "pc-web", "https://exa mple.com", not_web, "" },
        { "pc-web", "https://example.com/\u00a0x", not_web, "" },
        { "pc-web", "https://example.com/\ufeffx", not_web, "" },
        { "pc-web", "https://example.com/\tx", not_web, "" },
        { "pc-web", "https://example.com/\xff", not_web, "" },
        { "pc-web", "example.com", not_web, "" },
        { "pc-web", "https:/example.com", not_web, "" },
        { "pc-web", "ftp://example.com", not_web, "" },
        { "pc-web", "javascript:alert(1)", not_web, "" },
        // Files and folders: whatever the system can read the attributes of, links followed.
        { "pc-open", item("notes.txt"), "ok", "open_path " + item("notes.txt") },
        { "pc-open", item("Mes documents é"), "ok", "open_path " + item("Mes documents é") },
        { "pc-open", item("link to notes"), "ok", "open_path " + item("link to notes") },
        { "pc-open", item("dangling"), not_found, "" },
        { "pc-open", item("missing.txt"), not_found, "" },
        { "pc-open", "", not_found, "" },
        { "pc-open", "\"" + item("notes.txt") + "\"", not_found, "" },
        { "pc-open", item("notes.txt") + " ", not_found, "" },
        { "pc-open", item("notes.txt") + std::string(1, '\0') + "x", not_found, "" },
        // Shortcuts: the reader's messages first; a valid one reaches the keyboard, which has no display.
        { "pc-keys", "", "message: No shortcut is set", "" },
        { "pc-keys", "  ", "message: No shortcut is set", "" },
        { "pc-keys", "Ctrl+Page Up", "message: Unknown key: \"Page Up\"", "" },
        { "pc-keys", "Ctrl+Alt+Shift+Win+K+L", "message: A shortcut can have at most five keys", "" },
        { "pc-keys", "ctrl + shift + esc", blocked, "" },
        // Typed text.
        { "pc-text", "", "message: Nothing to type", "" },
        { "pc-text", "\r\r", "message: Nothing to type", "" },
        { "pc-text", "hello", blocked, "" },
        // Media keys: names compared byte for byte.
        { "pc-media", "Play", "message: Unknown control", "" },
        { "pc-media", "", "message: Unknown control", "" },
        { "pc-media", "play", blocked, "" },
        // Kinds compared byte for byte; phone-side and unknown kinds do nothing here.
        { "PC-WEB", "https://example.com", does_nothing, "" },
        { "pc-web ", "https://example.com", does_nothing, "" },
        { "page", "2", does_nothing, "" },
        { "", "", does_nothing, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.value);
        const auto before = shell.operations().size();
        EXPECT_EQ(outcome(run_action(keyboard, c.kind, c.value)), c.result);
        auto operations = shell.operations();
        const std::vector<std::string> asked(
            operations.begin() + static_cast<std::ptrdiff_t>(before), operations.end());
        EXPECT_EQ(asked, c.operation.empty() ? std::vector<std::string> {} : std::vector { c.operation });
    }
}

TEST_F(RunAction, RelativePathsAreFoundFromTheWorkingFolderAndOpenedAsWritten)
{
    ScopedWorkingFolder working { items.path() };
    EXPECT_EQ(outcome(run_action(keyboard, "pc-open", "notes.txt")), "ok");
    EXPECT_EQ(outcome(run_action(keyboard, "pc-open", "./Mes documents é/")), "ok");
    EXPECT_EQ(outcome(run_action(keyboard, "pc-open", "../notes.txt")), "message: That file or folder was not found");
    EXPECT_EQ(shell.operations(), (std::vector<std::string> { "open_path notes.txt", "open_path ./Mes documents é/" }));
}

TEST_F(RunAction, TheOpenersErrorIsTheMessage)
{
    shell.refuse("open_url");
    shell.refuse("open_path");
    EXPECT_EQ(outcome(run_action(keyboard, "pc-web", "https://example.com")),
        "message: test shell refused open_url https://example.com");
    EXPECT_EQ(outcome(run_action(keyboard, "pc-open", item("notes.txt"))),
        "message: test shell refused open_path " + item("notes.txt"));
}

}
}
