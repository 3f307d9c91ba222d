#include "platform/crash_signals.h"

#include "platform/windows/error_mode.h"

#include <windows.h>
#include <csignal>
#include <cstdlib>

namespace kelvor::platform {

namespace {

struct CrashException {
    DWORD code;
    std::string_view name;
};

// The structured exceptions that end a program, under the names that the system's headers give them.
constexpr CrashException crash_exceptions[] = {
    { EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION" },
    { EXCEPTION_STACK_OVERFLOW, "EXCEPTION_STACK_OVERFLOW" },
    { EXCEPTION_IN_PAGE_ERROR, "EXCEPTION_IN_PAGE_ERROR" },
    { EXCEPTION_DATATYPE_MISALIGNMENT, "EXCEPTION_DATATYPE_MISALIGNMENT" },
    { EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED" },
    { EXCEPTION_INT_DIVIDE_BY_ZERO, "EXCEPTION_INT_DIVIDE_BY_ZERO" },
    { EXCEPTION_INT_OVERFLOW, "EXCEPTION_INT_OVERFLOW" },
    { EXCEPTION_FLT_DIVIDE_BY_ZERO, "EXCEPTION_FLT_DIVIDE_BY_ZERO" },
    { EXCEPTION_FLT_INVALID_OPERATION, "EXCEPTION_FLT_INVALID_OPERATION" },
    { EXCEPTION_ILLEGAL_INSTRUCTION, "EXCEPTION_ILLEGAL_INSTRUCTION" },
    { EXCEPTION_PRIV_INSTRUCTION, "EXCEPTION_PRIV_INSTRUCTION" },
};

// Room that the system keeps on the crashing thread's stack for the filter after a stack overflow.
constexpr ULONG stack_guarantee_bytes = 64 * 1024;

CrashSignalHandler installed_handler = nullptr;
// Set by the first crash, so that a fault inside the handler, or a crash on a second thread at the same
// moment, does not write a second record.
volatile LONG crashed = 0;

void report_once(std::string_view name)
{
    if (::InterlockedExchange(&crashed, 1) == 0 && installed_handler != nullptr)
        installed_handler(name);
}

std::string_view name_of(DWORD code)
{
    for (const auto& exception : crash_exceptions) {
        if (exception.code == code)
            return exception.name;
    }
    return "unknown exception";
}

// Runs for an exception that no handler of the program took. The process then ends at once with the
// exception's code, as the system ends a crashed program, but without the system's error-reporting window: a
// crashed program that waits for a click helps nobody. The process's error mode would keep that window away
// too, but every program that a button starts would inherit it.
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    report_once(name_of(code));
    ::TerminateProcess(::GetCurrentProcess(), code);
    return EXCEPTION_CONTINUE_SEARCH;
}

// abort() raises SIGABRT through the C runtime, not an exception.
void on_abort_signal(int)
{
    report_once("SIGABRT");
    abort_process();
}

}

void install_crash_signals(CrashSignalHandler handler)
{
    installed_handler = handler;
    ULONG guarantee = stack_guarantee_bytes;
    ::SetThreadStackGuarantee(&guarantee);
    ::SetUnhandledExceptionFilter(on_unhandled_exception);
    std::signal(SIGABRT, on_abort_signal);
    fail_critical_errors_on_this_thread();
}

void abort_process() noexcept
{
    // Ends the process without running any handler of ours, with the exit code of an aborted program.
    ::TerminateProcess(::GetCurrentProcess(), 3);
    std::_Exit(3);
}

}
