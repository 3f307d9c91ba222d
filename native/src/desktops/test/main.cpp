// kelvor_test_shell: the program's start-up, setup hook, commands and phone server on a desktop
// without a screen, for browser tests. Prints one line when it is ready:
//   kelvor-test-shell bridge=http://127.0.0.1:{port} token={token} phone={phone server port, or none}
// and runs until POST /quit. Options: --bridge-port {port} (default: a free one); every other argument
// reaches the program as its own ("--hidden").

#include "app/app.h"
#include "app/run_app.h"
#include "app/session_token.h"
#include "desktops/test/http_bridge.h"
#include "desktops/test/test_shell.h"
#include "util/decimal.h"

#include <cstdlib>
#include <iostream>

namespace {

struct Options {
    std::uint16_t bridge_port { 0 };
    std::vector<std::string> program_arguments;
};

std::optional<Options> read_options(int argc, char** argv)
{
    Options options;
    for (int index = 0; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument != "--bridge-port") {
            options.program_arguments.push_back(argument);
            continue;
        }
        auto port = index + 1 < argc ? kelvor::parse_decimal_u64(argv[++index]) : std::nullopt;
        if (!port || *port > 65535)
            return std::nullopt;
        options.bridge_port = static_cast<std::uint16_t>(*port);
    }
    return options;
}

}

int main(int argc, char** argv)
{
    auto options = read_options(argc, argv);
    if (!options) {
        std::cerr << "usage: kelvor_test_shell [--bridge-port PORT] [program arguments...]\n";
        return 2;
    }
    auto token = kelvor::new_session_token();
    if (!token) {
        std::cerr << "kelvor-test-shell: no random token: " << token.error() << "\n";
        return 1;
    }
    auto make_shell = [&](std::vector<std::string> arguments) -> std::shared_ptr<kelvor::Shell> {
        auto shell = std::make_shared<kelvor::TestShell>(std::move(arguments));
        // What the program opens and switches is recorded by the shell in place of the system.
        kelvor::platform::set_stand_in(shell->system_stand_in());
        shell->set_on_ready([&](kelvor::TestShell& ready) {
            auto port = kelvor::HttpBridge::start(ready, *token, options->bridge_port);
            if (!port) {
                // Other threads run by now, beside which exit's clean-up is not safe; the error stream
                // needs no flush.
                std::cerr << "kelvor-test-shell: no bridge: " << port.error() << "\n";
                std::_Exit(1);
            }
            // The phone server's port, because it falls back to a free one when its own is taken.
            auto app = ready.state<kelvor::App>();
            auto phone = app && app->port ? std::to_string(*app->port) : std::string("none");
            std::cout << "kelvor-test-shell bridge=http://127.0.0.1:" << *port << " token=" << *token
                      << " phone=" << phone << std::endl;
        });
        return shell;
    };
    return kelvor::run_app(make_shell, options->program_arguments);
}
