#include "actions/press_button.h"
#include "actions/run_action.h"
#include "desktops/test/test_shell.h"
#include "platform/path_text.h"
#include "temporary_environment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvor {
namespace {

// "pc-open" with items named outside ASCII, on every system: the value is UTF-8 text, and the check that the
// item exists must look at the item that the opener gets, not at the same bytes read in a code page.
class RunActionItems : public testing::Test {
protected:
    RunActionItems()
    {
        std::filesystem::create_directories(items.path() / platform::path_from_utf8(user_folder));
        testing_support::write_text(items.path() / platform::path_from_utf8(user_folder + separator + document), "n");
    }

    // The item's UTF-8 text, as the editor stores it.
    std::string item(const std::string& relative) const
    {
        return platform::utf8_from_path(items.path()) + separator + relative;
    }

    std::string outcome(const std::string& kind, const std::string& value)
    {
        auto result = run_action(keyboard, kind, value);
        return result ? "ok" : "message: " + result.error();
    }

    const std::string separator
        = platform::utf8_from_path(std::filesystem::path::string_type(1, std::filesystem::path::preferred_separator));
    const std::string user_folder = "J\xC3\xB6rg";
    const std::string document = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x8E\xB9.txt";
    std::shared_ptr<TestShell> shell_handle { std::make_shared<TestShell>(std::vector<std::string> { "kelvor" }) };
    TestShell& shell { *shell_handle };
    platform::StandInScope stand_in { shell.system_stand_in() };
    platform::Keyboard keyboard;
    testing_support::TemporaryFolder items;
};

TEST_F(RunActionItems, UnicodeItemsAreFoundAndOpenedAsWritten)
{
    const std::string not_found = "message: That file or folder was not found";
    struct Case {
        std::string value;
        std::string result;
    };
    const Case cases[] = {
        { item(user_folder), "ok" },
        { item(user_folder + separator + document), "ok" },
        // The same letters in another form are another name: "o" with a combining diaeresis.
        { item("Jo\xCC\x88rg"), not_found },
        // Bytes that are no UTF-8 name nothing that the editor could have stored.
        { item("J\xF6rg"), not_found },
        { item(user_folder + separator + "missing \xC3\xA9.txt"), not_found },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto before = shell.operations().size();
        EXPECT_EQ(outcome("pc-open", c.value), c.result);
        const auto operations = shell.operations();
        const std::vector<std::string> asked(
            operations.begin() + static_cast<std::ptrdiff_t>(before), operations.end());
        EXPECT_EQ(asked, c.result == "ok" ? std::vector { "open_path " + c.value } : std::vector<std::string> {});
    }
}

TEST_F(RunActionItems, APressOfAUnicodeItemRunsIt)
{
    ActionsMap actions;
    const auto value = item(user_folder + separator + document);
    actions.replace(ActionsMap::entries_for({ { "a1", "pc-open", value } }));
    const auto outcome = press_button(keyboard, actions, "a1");
    EXPECT_TRUE(std::holds_alternative<PressOutcome::Ran>(outcome.value));
    EXPECT_EQ(shell.operations(), std::vector { "open_path " + value });
}

}
}
