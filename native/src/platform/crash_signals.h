#pragma once

#include <string_view>

namespace kelvor::platform {

// Called from a signal handler with the name of the crash signal ("SIGSEGV"); must be async-signal-safe.
using CrashSignalHandler = void (*)(std::string_view signal_name) noexcept;

// Makes `handler` run once when the process meets a crash signal (invalid memory access, bus error,
// arithmetic fault, illegal instruction, abort). After it returns, the signal takes its default course
// and ends the process. The calling thread also gets a spare stack, so that a stack overflow on it
// still reaches the handler.
void install_crash_signals(CrashSignalHandler handler);

// Ends the process at once as a crash, without running the crash signal handler again.
[[noreturn]] void abort_process() noexcept;

}
