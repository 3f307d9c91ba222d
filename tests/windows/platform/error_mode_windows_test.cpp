#include "platform/crash_signals.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/windows/wide_text.h"

#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace kelvor {
namespace {

// The error mode that a program started by this process begins with, as it writes it.
std::string started_program_error_mode()
{
    const auto probe = platform::to_utf8((testing_support::program_folder() / KELVOR_ERROR_MODE_PROBE).native());
    auto started = platform::OutputProcess::start(probe, {});
    if (!started)
        return "not started: " + started.error();
    std::string output;
    std::byte buffer[64];
    while (auto count = (*started)->read_output(buffer)) {
        if (*count == 0)
            break;
        output.append(reinterpret_cast<const char*>(buffer), *count);
    }
    (void)(*started)->wait(); // The output is the answer; how the probe ended adds nothing.
    return output;
}

// Kelvor keeps critical-error boxes away from its own threads only: the process's error mode, which every
// program that a button starts would inherit, stays the system's default. (Wine starts every program with the
// default mode whatever its parent's, so only Windows itself shows the inheritance.)
TEST(WindowsErrorMode, OnlyTheProgramsOwnThreadsFailCriticalErrors)
{
    EXPECT_EXIT(
        {
            // GoogleTest sets a mode of its own for the test program; Kelvor starts with the system's default.
            ::SetErrorMode(0);
            platform::install_crash_signals([](const platform::CrashFacts&) noexcept {});
            unsigned started_thread_mode = 0;
            (void)platform::run_on_thread_with_stack(
                64 * 1024, [&] { started_thread_mode = static_cast<unsigned>(::GetThreadErrorMode()); });
            std::fprintf(stderr, "process %u, main thread %u, started thread %u, started program %s\n",
                ::GetErrorMode(), static_cast<unsigned>(::GetThreadErrorMode()), started_thread_mode,
                started_program_error_mode().c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "process 0, main thread 1, started thread 1, started program 0\n");
}

}
}
