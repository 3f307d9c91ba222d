#include "app/run_app.h"

#include "app/app.h"
#include "app/commands.h"
#include "app/main_window.h"
#include "app/setup.h"
#include "config/packaged_config.h"
#include "platform/thread.h"
#include "storage/crash_log.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

namespace kelvor {

namespace {

constexpr std::size_t context_thread_stack_size = 8 * 1024 * 1024;
constexpr int configuration_failed_exit_code = 101;

// Where a failed configuration build is recorded: the start-up thread has no caller location of
// its own to report.
constexpr ErrorLocation context_thread_location { __FILE__, __LINE__, 0 };

// The start-up thread's body: the configuration, or nothing after its failure was logged on this
// thread, so that the main thread can end the start with its own exit code.
std::optional<PackagedConfig> build_configuration()
{
    try {
        return context_thread(embedded_assets());
    } catch (const std::exception& error) {
        write_error_log(context_thread_location, error.what());
    } catch (...) {
        write_error_log(context_thread_location, "the configuration could not be built");
    }
    return std::nullopt;
}

std::string one_line(std::string text)
{
    std::ranges::replace(text, '\n', ' ');
    std::ranges::replace(text, '\r', ' ');
    return text;
}

// The shell of this run with the program's handlers.
std::shared_ptr<Shell> assemble(const ShellFactory& make_shell, std::vector<std::string> arguments)
{
    auto shell = make_shell(std::move(arguments));
    shell->set_single_instance_handler(on_second_instance);
    shell->add_file_dialogs();
    shell->set_setup_hook(setup_app);
    shell->set_window_event_handler(hide_on_close);
    shell->set_command_handler(handle_command, command_names());
    return shell;
}

}

int run_app(const ShellFactory& make_shell, std::vector<std::string> arguments)
{
    // 1. Every fatal error from here on, on any thread, leaves a record.
    install_crash_log();
    // 2. The application, before any window or thread of its own. It ends with this function; a thread
    //    that answers a command later finds it gone and drops the answer.
    const auto shell = assemble(make_shell, std::move(arguments));
    // 3. The configuration, on a thread with a known stack size: the main thread's may be smaller.
    std::optional<PackagedConfig> config;
    auto started
        = platform::run_on_thread_with_stack(context_thread_stack_size, [&config] { config = build_configuration(); });
    if (!started)
        fatal("unable to create thread with 8MiB stack: " + started.error());
    if (!config) {
        std::cerr << "Kelvor could not build its configuration; the reason is in kelvor-error.log\n";
        return configuration_failed_exit_code;
    }
    // 4. Run until an exit is asked for; closing the window does not end the loop.
    auto ran = shell->run(std::make_shared<const PackagedConfig>(std::move(*config)));
    // 5. The saves already accepted reach the disk before the process ends, even when a task that the loop
    //    never ran still holds the application and keeps it from waiting for them as it goes.
    if (auto app = shell->state<App>())
        app->deck_file.wait_until_idle();
    if (!ran) {
        auto text = run_failure_text(ran.error());
        // Whoever started the program from a terminal or a script learns the reason there too, in one line.
        std::cerr << one_line(text) << std::endl;
        fatal(text);
    }
    return *ran;
}

}
