/*
 * Tests the tray and window handlers against a TestShell: build_tray, clicks and menu choices on
 * the tray, show_main_window, the close handler hide_on_close and on_second_instance. The fixture
 * creates the hidden main window directly and installs hide_on_close. new_operations then skips
 * everything recorded so far, so each check sees only the operations that its own step caused.
 * brought_forward is the show, unminimize and focus sequence, compared as a whole ordered list.
 */
#include "app/tray.h"

#include "app/main_window.h"
#include "config/window_settings.h"
#include "desktops/test/test_shell.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

using Kind = TrayEvent::Kind;
using Button = TrayEvent::MouseButton;
using State = TrayEvent::ButtonState;

const std::vector<std::string> brought_forward = { "show_window main", "unminimize_window main", "focus_window main" };

AppIcon small_icon()
{
    // The icon is 2 by 1 pixels, so it needs 8 bytes at four per pixel.
    return AppIcon { 2, 1, std::vector<std::uint8_t>(8, 0x7f) };
}

// A test shell with the hidden window "main" and an application icon, as the setup hook meets it.
class DesktopHandlers : public ::testing::Test {
protected:
    DesktopHandlers()
    {
        WindowSettings main;
        main.label = "main";
        main.visible = false;
        shell.set_window_definitions({ main });
        (void)shell.create_window(main);
        shell.set_default_icon(small_icon());
        shell.set_window_event_handler(hide_on_close);
        // Marks the fixture's own create_window as seen.
        new_operations();
    }

    // The operations recorded since the last look.
    std::vector<std::string> new_operations()
    {
        auto all = shell.operations();
        // m_seen counts the operations already returned, so the fresh ones start there; this holds
        // as long as the record is only appended to.
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(m_seen), all.end());
        m_seen = all.size();
        return fresh;
    }

    TestShell shell { { "kelvor" } };

private:
    std::size_t m_seen { 0 };
};

// A left click does not open the menu. The tray keeps the icon's size and pixels, and its menu
// holds open and quit, both enabled.
TEST_F(DesktopHandlers, IsBuiltWithItsMenuTooltipAndIcon)
{
    ASSERT_TRUE(build_tray(shell));
    auto tray = shell.tray();
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->tooltip, "Kelvor");
    EXPECT_FALSE(tray->menu_on_left_click);
    EXPECT_EQ(tray->icon.width, 2u);
    EXPECT_EQ(tray->icon.rgba, small_icon().rgba);
    ASSERT_EQ(tray->menu.items.size(), 2u);
    EXPECT_EQ(tray->menu.items[0].id, "open");
    EXPECT_EQ(tray->menu.items[0].text, "Open Kelvor");
    EXPECT_TRUE(tray->menu.items[0].enabled);
    EXPECT_EQ(tray->menu.items[1].id, "quit");
    EXPECT_EQ(tray->menu.items[1].text, "Quit");
    EXPECT_TRUE(tray->menu.items[1].enabled);
}

// Without an icon no create_tray is reached, and no tray exists afterwards.
TEST_F(DesktopHandlers, WithoutAnIconThereIsNoTray)
{
    shell.set_default_icon(std::nullopt);
    auto built = build_tray(shell);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "missing icon");
    EXPECT_FALSE(shell.tray());
}

// The shell's refusal text is returned unchanged.
TEST_F(DesktopHandlers, ATrayTheShellCannotShowFailsWithItsText)
{
    shell.refuse("create_tray");
    auto built = build_tray(shell);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "test shell refused create_tray");
}

// Only a left-button release brings the window forward. A press, other buttons and a double click
// cause no operation.
TEST_F(DesktopHandlers, OnlyTheReleaseOfALeftClickBringsTheWindowForward)
{
    ASSERT_TRUE(build_tray(shell));
    struct Case {
        const char* name;
        TrayEvent event;
        bool shows;
    };
    const Case cases[] = {
        { "left release", { Kind::Click, Button::Left, State::Up }, true },
        { "left press", { Kind::Click, Button::Left, State::Down }, false },
        { "right release", { Kind::Click, Button::Right, State::Up }, false },
        { "middle release", { Kind::Click, Button::Middle, State::Up }, false },
        { "left double click", { Kind::DoubleClick, Button::Left, State::Up }, false },
    };
    // Drops the create_tray from build_tray, so the table sees only what each event causes.
    new_operations();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.send_tray_event(c.event);
        EXPECT_EQ(new_operations(), c.shows ? brought_forward : std::vector<std::string> {});
    }
}

TEST_F(DesktopHandlers, MenuItems)
{
    ASSERT_TRUE(build_tray(shell));
    new_operations();
    // Unknown ids, even one that differs only in case, do nothing.
    for (const char* id : { "Open", "", "hide", "QUIT" }) {
        shell.choose_tray_item(id);
        EXPECT_EQ(new_operations(), std::vector<std::string> {}) << id;
    }
    // Minimized first, so open must unminimize the window as well as show it.
    shell.minimize("main");
    shell.choose_tray_item("open");
    EXPECT_EQ(new_operations(), brought_forward);
    EXPECT_FALSE(shell.window_state("main")->minimized);
    // There is no exit code until quit is chosen.
    EXPECT_FALSE(shell.exit_code());
    // "Quit" ends the program with 0, also while the window is hidden.
    (void)shell.hide_window(WindowHandle { "main" });
    shell.choose_tray_item("quit");
    EXPECT_EQ(shell.exit_code(), 0);
}

// With show_window refused, the unminimize and focus steps still run, so the window stays
// invisible but is unminimized and focused.
TEST_F(DesktopHandlers, ShowMainWindowGoesOnPastFailedSteps)
{
    shell.minimize("main");
    shell.refuse("show_window");
    show_main_window(shell);
    EXPECT_EQ(new_operations(), brought_forward);
    auto state = shell.window_state("main");
    EXPECT_FALSE(state->visible);
    EXPECT_FALSE(state->minimized);
    EXPECT_TRUE(state->focused);
}

// A shell with no main window gets no operation at all, not even an attempt.
TEST_F(DesktopHandlers, ShowMainWindowWithoutAWindowDoesNothing)
{
    TestShell empty { { "kelvor" } };
    show_main_window(empty);
    EXPECT_TRUE(empty.operations().empty());
}

// hide_on_close prevents the close and hides the window, so open later shows that same window
// again.
TEST_F(DesktopHandlers, ClosingHidesTheWindowAndKeepsIt)
{
    show_main_window(shell);
    new_operations();
    auto event = shell.request_close("main");
    EXPECT_TRUE(event.close_prevented());
    EXPECT_EQ(new_operations(), std::vector<std::string> { "hide_window main" });
    EXPECT_FALSE(shell.window_state("main")->visible);
    // The same window comes back.
    on_tray_menu(shell, "open");
    ASSERT_TRUE(shell.window_state("main"));
    EXPECT_TRUE(shell.window_state("main")->visible);

    // A window that cannot be hidden still is not closed.
    shell.refuse("hide_window");
    // Even a refused hide leaves the close prevented and the window in place.
    EXPECT_TRUE(shell.request_close("main").close_prevented());
    EXPECT_TRUE(shell.window_state("main"));
}

// The arguments and working folder of a second start are ignored, so even --hidden or no arguments
// bring the window forward.
TEST_F(DesktopHandlers, ASecondStartBringsTheWindowForwardWhateverItsArguments)
{
    for (const auto& arguments : { std::vector<std::string> { "kelvor" },
             std::vector<std::string> { "kelvor", "--hidden" }, std::vector<std::string> {} }) {
        shell.minimize("main");
        on_second_instance(shell, arguments, "/somewhere");
        EXPECT_EQ(new_operations(), brought_forward);
        EXPECT_FALSE(shell.window_state("main")->minimized);
    }
}

}
}
