#include "config/page_grant.h"

#include "config/app_origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvor {
namespace {

// The command handler's names, as the program hands them over.
const std::vector<std::string> commands = { "load", "status", "pick_file" };

TEST(PageGrant, EveryCommandOfTheHandlerIsAllowedFromTheMainWindowOnItsOwnFiles)
{
    const std::string own_addresses[] = { std::string(app_origin) + "/", std::string(app_origin) + "/index.html",
        std::string(app_origin) + "/index.html?x=1#top" };
    for (const auto& address : own_addresses) {
        for (const auto& command : commands) {
            SCOPED_TRACE(address + " " + command);
            EXPECT_TRUE(is_command_allowed("main", address, command, commands));
        }
    }
}

TEST(PageGrant, RefusesOtherWindowsOriginsAndCommands)
{
    const std::string own_page = std::string(app_origin) + "/index.html";
    struct Case {
        std::string what;
        std::string_view window;
        std::string address;
        std::string_view command;
    };
    const Case cases[] = {
        { "another window", "settings", own_page, "load" },
        { "a window label in another case", "Main", own_page, "load" },
        { "a window label that begins with main", "main2", own_page, "status" },
        { "no window label", "", own_page, "status" },
        // Which addresses are the program's own is the table of own_address_test; these show that the
        // grant asks it.
        { "a web page", "main", "https://example.com/index.html", "load" },
        { "a host that begins like ours", "main", std::string(app_origin) + ".example.com/", "load" },
        { "our origin alone, which names no page", "main", std::string(app_origin), "load" },
        { "no address", "main", "", "load" },
        { "a command the handler does not take", "main", own_page, "publish" },
        { "an unknown command", "main", own_page, "delete_everything" },
        { "a command in another case", "main", own_page, "Load" },
        { "a command with a blank", "main", own_page, "load " },
        { "a shell dialog command", "main", own_page, "plugin:dialog|open" },
        { "a shell opener command", "main", own_page, "open_url" },
        { "a shell start-at-login command", "main", own_page, "enable_autostart" },
        { "an empty command", "main", own_page, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(is_command_allowed(c.window, c.address, c.command, commands));
    }
}

}
}
