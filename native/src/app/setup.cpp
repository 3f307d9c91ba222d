#include "app/setup.h"

#include "actions/press_button.h"
#include "app/app.h"
#include "app/main_window.h"
#include "app/session_token.h"
#include "app/status.h"
#include "app/tray.h"
#include "config/window_settings.h"
#include "server/listener.h"
#include "storage/crash_log.h"
#include "storage/data_files.h"

#include <algorithm>

namespace kelvor {

namespace {

// A phone's press, from a connection thread; the callback holds the actions it runs and the keyboard
// that they type on.
PressCallback press_callback(std::shared_ptr<platform::Keyboard> keyboard, std::shared_ptr<ActionsMap> actions)
{
    return [keyboard = std::move(keyboard), actions = std::move(actions)](
               const std::string& button_id) { return press_button(*keyboard, *actions, button_id); };
}

Result<void> create_windows(Shell& shell)
{
    for (const auto& definition : shell.window_definitions())
        TRY(shell.create_window(definition));
    return {};
}

}

ServerThreads phone_server_threads(platform::ThreadStarter start)
{
    // The server's state keeps the reason too, where `status` finds it for the user.
    auto log_link_down = [](const std::string& reason) { log_error("The phone link is down: " + reason); };
    return ServerThreads { std::move(start), log_link_down };
}

Result<void> setup_app(Shell& shell)
{
    return setup_app_with(shell, [](std::shared_ptr<ServerShared> state, std::uint16_t port) {
        return start_server(std::move(state), port, {}, phone_server_threads());
    });
}

Result<void> setup_app_with(Shell& shell, const ServerStarter& start)
{
    // 1. The pairing key from "key.txt", or a new one when that holds none.
    TRY_ASSIGN(key, load_pairing_key());
    // 2. No actions until the editor's first publish; the keyboard that they type on.
    auto actions = std::make_shared<ActionsMap>();
    auto keyboard = std::make_shared<platform::Keyboard>();
    // 3. The session token, new for every run.
    TRY_ASSIGN(session, new_session_token());
    // 4. The phone server's state.
    auto server = new_server_shared(std::move(key), std::move(session), press_callback(keyboard, actions));
    // 5. The phone server. Without one the editor still works; the pairing link is just absent.
    auto app = std::make_shared<App>();
    if (auto port = start(server, preferred_server_port))
        app->port = *port;
    // 6. From here on the commands find the state. A later registration of the same type would be
    //    dropped, but the setup runs once.
    app->server = std::move(server);
    app->actions = std::move(actions);
    app->keyboard = std::move(keyboard);
    (void)shell.manage(std::move(app));
    // 7. The windows, after the state: a page may call as soon as it has loaded.
    TRY(create_windows(shell));
    // 8. The tray icon, the program's way back to its window.
    TRY(build_tray(shell));
    // 9. First show, unless started for the tray only.
    if (!started_hidden(shell.arguments()))
        show_main_window(shell);
    return {};
}

bool started_hidden(const std::vector<std::string>& arguments)
{
    return std::ranges::find(arguments, hidden_argument) != arguments.end();
}

}
