#pragma once

#include <optional>
#include <source_location>
#include <string_view>

// The caller's column, for a default argument. g++ 12 has no __builtin_COLUMN, but its
// std::source_location has the column; clang 14 has the builtin but cannot build std::source_location.
#if __has_builtin(__builtin_COLUMN)
#define KELVOR_CALLER_COLUMN() __builtin_COLUMN()
#else
#define KELVOR_CALLER_COLUMN() static_cast<int>(std::source_location::current().column())
#endif

namespace kelvor {

// Where in the source a fatal error was raised.
struct ErrorLocation {
    std::string_view file;
    int line { 0 };
    int column { 0 };
};

// Appends one record for a fatal error to "kelvor-error.log" in the user's temporary folder: a lead-in
// and the location, then ":", a line feed and the message when there is one, then a line feed. Never
// fails: when the file cannot be opened or written, the record is lost and nothing is reported.
void write_error_log(const ErrorLocation& location, std::optional<std::string_view> message) noexcept;

// Records a failure at the caller's location that the program survives, such as a thread that could not
// start, and returns. The caller also shows the failure where the user meets it.
void log_error(std::string_view message, const char* file = __builtin_FILE(), int line = __builtin_LINE(),
    int column = KELVOR_CALLER_COLUMN()) noexcept;

// Records a fatal error raised at the caller's location, then ends the whole process as a crash
// (abort), whichever thread calls it: no thread can be stopped alone without leaving the rest of the
// program in an unknown state. A thread whose failure the program survives logs with log_error or
// write_error_log and hands its failure back instead.
[[noreturn]] void fatal(std::string_view message, const char* file = __builtin_FILE(), int line = __builtin_LINE(),
    int column = KELVOR_CALLER_COLUMN()) noexcept;

// Routes crashes to the log: an uncaught exception (with its what() text as the message when it has
// one) and the crash signals leave a record before the process ends as it would have without them.
// Call it first at start-up, on the main thread, before any other thread exists.
void install_crash_log();

}
