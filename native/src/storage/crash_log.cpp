#include "storage/crash_log.h"

#include "platform/crash_file.h"
#include "platform/crash_signals.h"
#include "platform/folders.h"
#include "util/fixed_text.h"

#include <exception>

namespace kelvor {

namespace {

constexpr std::string_view log_file_name = "kelvor-error.log";
constexpr std::string_view lead_in = "Kelvor stopped on a fatal error at ";

// Crashes that do not come from a call of fatal carry no source location.
constexpr ErrorLocation unknown_location { "(unknown location)", 0, 0 };

// Writes one record to the log at `path`; each piece is appended by its own write. Async-signal-safe.
void append_record(
    const platform::FixedPath& path, const ErrorLocation& location, std::optional<std::string_view> message) noexcept
{
    // Formatted in place: the record may be written where the heap is unusable.
    FixedText<16> line;
    line.append_decimal(location.line);
    FixedText<16> column;
    column.append_decimal(location.column);
    if (!message) {
        const std::string_view pieces[] = { lead_in, location.file, ":", line.view(), ":", column.view(), "\n" };
        platform::append_to_file(path, pieces);
        return;
    }
    const std::string_view pieces[]
        = { lead_in, location.file, ":", line.view(), ":", column.view(), ":\n", *message, "\n" };
    platform::append_to_file(path, pieces);
}

// The log's path, worked out once at installation, so that a signal handler never reads the environment.
platform::FixedPath installed_log_path;

void on_crash_signal(const platform::CrashFacts& crash) noexcept
{
    FixedText<640> message;
    message.append("received signal ").append(crash.name);
    if (!crash.place.empty())
        message.append(" at ").append(crash.place);
    append_record(installed_log_path, unknown_location, message.view());
}

// Logs the exception that is being handled, with its what() text when it has one. The text is read in
// place rather than copied: the heap may be what ran out.
void log_current_exception() noexcept
{
    auto exception = std::current_exception();
    if (!exception) {
        write_error_log(unknown_location, std::nullopt);
        return;
    }
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        write_error_log(unknown_location, error.what());
    } catch (...) {
        write_error_log(unknown_location, "uncaught exception of an unknown type");
    }
}

[[noreturn]] void on_terminate() noexcept
{
    log_current_exception();
    platform::abort_process();
}

}

void write_error_log(const ErrorLocation& location, std::optional<std::string_view> message) noexcept
{
    append_record(platform::temp_file_path(log_file_name), location, message);
}

void log_error(std::string_view message, const char* file, int line, int column) noexcept
{
    write_error_log({ file, line, column }, message);
}

void fatal(std::string_view message, const char* file, int line, int column) noexcept
{
    log_error(message, file, line, column);
    // The abort must not reach the crash signal handler, which would log this fatal error a second time.
    platform::abort_process();
}

void install_crash_log()
{
    installed_log_path = platform::temp_file_path(log_file_name);
    std::set_terminate(on_terminate);
    platform::install_crash_signals(on_crash_signal);
}

}
