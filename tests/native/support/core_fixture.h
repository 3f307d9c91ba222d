#pragma once

#include "app/app.h"
#include "app/commands.h"
#include "desktops/test/test_shell.h"
#include "fake_clock.h"
#include "temporary_environment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kelvor::testing_support {

// What the page would receive, as one comparable line.
inline std::string shown(const std::optional<CommandAnswer>& answer)
{
    if (!answer)
        return "no answer";
    switch (answer->kind) {
    case CommandAnswer::Kind::Json:
        return "json: " + answer->text;
    case CommandAnswer::Kind::Text:
        return "text: " + answer->text;
    case CommandAnswer::Kind::Bytes:
        return "bytes: " + std::to_string(answer->bytes.size());
    case CommandAnswer::Kind::Error:
        return "error: " + answer->text;
    }
    return "unknown answer";
}

inline std::vector<std::byte> key_of(unsigned fill)
{
    return std::vector<std::byte>(32, static_cast<std::byte>(fill));
}

// A program as the setup hook leaves it, without a phone server: a test shell whose dialogs are set up
// and which stands in for the system's opener and start at login, the command handler, and a registered
// `App` whose server state runs on a fake clock. Data files go to a temporary home.
class CoreFixture : public ::testing::Test {
protected:
    explicit CoreFixture(std::optional<std::uint16_t> port = 52627)
    {
        shell.add_file_dialogs();
        shell.set_command_handler(handle_command, command_names());
        app = std::make_shared<App>();
        app->server = new_server_shared(
            key_of(7), "00112233445566778899aabbccddeeff",
            [](const std::string&) { return PressOutcome::no_such_button(); }, clock.clock());
        app->actions = std::make_shared<ActionsMap>();
        app->port = port;
        app->keyboard = std::make_shared<platform::Keyboard>();
        shell.manage(app);
    }

    // The answer to one page call, as a line.
    std::string call(const std::string& name, nlohmann::json args = nlohmann::json::object())
    {
        return shown(shell.call(name, std::move(args)));
    }

    // Marks a phone as heard from just now.
    void hear_phone()
    {
        app->server->record_nonce("nonce-" + std::to_string(++m_nonces), app->server->server_now_ms());
    }

    TemporaryHome home;
    FakeClock clock;
    // Owned as the start-up owns the program's shell: the system stand-in refers to it by a weak handle.
    std::shared_ptr<TestShell> shell_handle { std::make_shared<TestShell>(std::vector<std::string> { "kelvor" }) };
    TestShell& shell { *shell_handle };
    platform::StandInScope stand_in { shell.system_stand_in() };
    std::shared_ptr<App> app;

private:
    int m_nonces { 0 };
};

}
