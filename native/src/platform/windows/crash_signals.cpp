#include "platform/crash_signals.h"

#include "platform/crash_place.h"
#include "platform/windows/crash_stack.h"
#include "platform/windows/error_mode.h"

#include <windows.h>
#include <array>
#include <csignal>
#include <cstdint>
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

CrashSignalHandler installed_handler = nullptr;
// Set by the first crash, so that a fault inside the handler, or a crash on a second thread at the same
// moment, does not write a second record.
volatile LONG crashed = 0;

void report_once(std::string_view name, std::string_view place = {})
{
    if (::InterlockedExchange(&crashed, 1) == 0 && installed_handler != nullptr)
        installed_handler({ name, place });
}

std::string_view name_of(DWORD code)
{
    for (const auto& exception : crash_exceptions) {
        if (exception.code == code)
            return exception.name;
    }
    return "unknown exception";
}

// The module that holds an address: its file's path as UTF-8, kept on the stack (the heap may be what broke), and
// its base. The path is empty when no module holds the address.
struct Module {
    std::array<char, 1024> path_bytes {};
    std::size_t path_length { 0 };
    std::uintptr_t base { 0 };
    std::string_view path() const { return { path_bytes.data(), path_length }; }
};

Module module_of(const void* address)
{
    Module found;
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return found;
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return found;
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), found.path_bytes.data(),
        static_cast<int>(found.path_bytes.size()), nullptr, nullptr);
    found.path_length = size > 0 ? static_cast<std::size_t>(size) : 0;
    found.base = reinterpret_cast<std::uintptr_t>(module);
    return found;
}

// What a bad memory access tried, from its record's first detail.
std::string_view access_kind(ULONG_PTR detail)
{
    switch (detail) {
    case 0:
        return "reading";
    case 1:
        return "writing";
    case 8:
        return "executing";
    default:
        return "touching";
    }
}

// Where the exception happened: the module and offset of the instruction, and for a bad memory access what it
// tried and at which address.
void describe_exception(const EXCEPTION_RECORD& record, CrashPlace& place)
{
    const auto module = module_of(record.ExceptionAddress);
    append_code_place(place, module.path(), module.base, reinterpret_cast<std::uintptr_t>(record.ExceptionAddress));
    const bool is_memory_access
        = record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION || record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR;
    if (is_memory_access && record.NumberParameters >= 2) {
        place.append(" (").append(access_kind(record.ExceptionInformation[0])).append(" address ");
        place.append_hex(record.ExceptionInformation[1]).append(")");
    }
}

// Runs for an exception that no handler of the program took. The process then ends at once with the
// exception's code, as the system ends a crashed program, but without the system's error-reporting window: a
// crashed program that waits for a click helps nobody. The process's error mode would keep that window away
// too, but every program that a button starts would inherit it.
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    CrashPlace place;
    describe_exception(*exception->ExceptionRecord, place);
    report_once(name_of(code), place.view());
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
    keep_crash_room_on_this_thread();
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
