#pragma once

#include <string_view>

namespace kelvor::platform {

// What a crash handler learns of the crash.
struct CrashFacts {
    // The crash's name: "SIGSEGV", "EXCEPTION_ACCESS_VIOLATION".
    std::string_view name;
    // For a fault of an instruction, where it happened: the module's file name and the instruction's offset in
    // it ("kelvor+0x1a2b3", which addr2line turns into a line), and for a bad memory access what it touched
    // ("fault address 0x10" on Linux, "writing address 0x10" on Windows) in brackets after it. Empty for a crash
    // that a call raised (abort, raise).
    std::string_view place;
};

// Called from a signal handler; must be async-signal-safe.
using CrashSignalHandler = void (*)(const CrashFacts& crash) noexcept;

// Makes `handler` run once when the process meets a crash signal (invalid memory access, bus error,
// arithmetic fault, illegal instruction, abort). After it returns, the signal takes its default course
// and ends the process. The calling thread gets a spare stack, so that a stack overflow on it still reaches
// the handler; every thread that start_os_thread or run_on_thread_with_stack starts gets one of its own.
void install_crash_signals(CrashSignalHandler handler);

// Ends the process at once as a crash, without running the crash signal handler again.
[[noreturn]] void abort_process() noexcept;

}
