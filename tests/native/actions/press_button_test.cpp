/*
 * Tests press_button, which looks a button up by id in an ActionsMap and runs its action, with a
 * TestShell standing in for the system. It reports one of three outcomes: ran, no such button, or
 * the action's failure message. The fixture's publish replaces the whole map from a list of runs.
 * The shell records each operation, such as open_url, so tests can check what actually ran.
 */
#include "actions/press_button.h"

#include "desktops/test/test_shell.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

// A press's outcome as one comparable line.
std::string shown(const PressOutcome& outcome)
{
    // Any outcome that is neither Ran nor NoSuchButton is read as ActionFailed, so that its
    // message can be shown.
    if (std::holds_alternative<PressOutcome::Ran>(outcome.value))
        return "ran";
    if (std::holds_alternative<PressOutcome::NoSuchButton>(outcome.value))
        return "no such button";
    return "failed: " + std::get<PressOutcome::ActionFailed>(outcome.value).message;
}

class PressButton : public testing::Test {
protected:
    void publish(std::vector<kelvor::Run> runs) { actions.replace(ActionsMap::entries_for(std::move(runs))); }

    // stand_in is declared after the shell, so it is built after the shell and destroyed before
    // it.
    std::shared_ptr<TestShell> shell_handle { std::make_shared<TestShell>(std::vector<std::string> { "kelvor" }) };
    TestShell& shell { *shell_handle };
    platform::StandInScope stand_in { shell.system_stand_in() };
    platform::Keyboard keyboard;
    ActionsMap actions;
};

TEST_F(PressButton, FindsTheButtonByItsExactIdAndRunsItsAction)
{
    EXPECT_EQ(shown(press_button(keyboard, actions, "a1")), "no such button"); // Nothing published yet.
    publish({ { "a1", "pc-web", "https://one.example" }, { "b2", "pc-web", "" }, { "c3", "page", "2" },
        { "d4", "pc-web", "https://first.example" }, { "d4", "pc-web", "https://second.example" } });
    struct Case {
        std::string id;
        std::string outcome;
    };
    // Ids match exactly, so letter case and spaces count. An empty address and a page action fail
    // with their own messages. Of the two d4 entries the later wins, so only one.example and
    // second.example reach the shell.
    const Case cases[] = {
        { "a1", "ran" }, { "A1", "no such button" }, { " a1", "no such button" }, { "a1 ", "no such button" },
        { "", "no such button" }, { "b2", "failed: No web address is set" },
        { "c3", "failed: This button does nothing on the computer" },
        { "d4", "ran" }, // The later of two entries with one id.
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.id + "\"");
        EXPECT_EQ(shown(press_button(keyboard, actions, c.id)), c.outcome);
    }
    EXPECT_EQ(shell.operations(),
        (std::vector<std::string> { "open_url https://one.example", "open_url https://second.example" }));
}

TEST_F(PressButton, APublishDuringTheActionAppliesAtOnceAndLeavesTheRunningActionAlone)
{
    publish({ { "a1", "pc-web", "https://old.example" } });
    // The publish happens inside the action, on the pressing thread: were the map's lock still held, it
    // could not go through.
    bool published = false;
    // The observer sees each shell operation and publishes only once, during the first open_url.
    // The first press therefore still opens old.example, and the second press sees new.example.
    shell.set_observer([&](const std::string&) {
        if (published)
            return;
        published = true;
        publish({ { "a1", "pc-web", "https://new.example" } });
    });
    EXPECT_EQ(shown(press_button(keyboard, actions, "a1")), "ran");
    EXPECT_EQ(shown(press_button(keyboard, actions, "a1")), "ran");
    EXPECT_EQ(shell.operations(),
        (std::vector<std::string> { "open_url https://old.example", "open_url https://new.example" }));
}

TEST_F(PressButton, TheOpenersFailureIsTheActionsMessage)
{
    // Refusing open_url makes the shell fail that operation, and the shell's message comes back as
    // the press's failure text.
    shell.refuse("open_url");
    publish({ { "a1", "pc-web", "https://example.com" } });
    EXPECT_EQ(shown(press_button(keyboard, actions, "a1")), "failed: test shell refused open_url https://example.com");
}

}
}
