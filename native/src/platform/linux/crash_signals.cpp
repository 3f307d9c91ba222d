#include "platform/crash_signals.h"

#include <csignal>
#include <cstdlib>
#include <signal.h>

namespace kelvor::platform {

namespace {

struct CrashSignal {
    int number;
    std::string_view name;
};

constexpr CrashSignal crash_signals[] = {
    { SIGSEGV, "SIGSEGV" },
    { SIGBUS, "SIGBUS" },
    { SIGFPE, "SIGFPE" },
    { SIGILL, "SIGILL" },
    { SIGABRT, "SIGABRT" },
};

CrashSignalHandler installed_handler = nullptr;

// A stack overflow leaves no room on the thread's own stack for the handler, so it runs on this one.
alignas(16) char spare_stack[64 * 1024];

void restore_default_action(int number)
{
    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
}

std::string_view name_of(int number)
{
    for (const auto& signal : crash_signals) {
        if (signal.number == number)
            return signal.name;
    }
    return "unknown signal";
}

void on_crash_signal(int number)
{
    // 1. Put the default action back first, so that a second fault inside the handler ends the process
    //    instead of calling the handler again.
    restore_default_action(number);
    // 2. Leave the record.
    if (installed_handler != nullptr)
        installed_handler(name_of(number));
    // 3. Let the signal take its default course: a signal sent by raise or kill is raised again, and a
    //    fault raised by the instruction itself happens again when the handler returns.
    ::raise(number);
}

void install_spare_stack()
{
    stack_t stack {};
    stack.ss_sp = spare_stack;
    stack.ss_size = sizeof spare_stack;
    ::sigaltstack(&stack, nullptr);
}

}

void install_crash_signals(CrashSignalHandler handler)
{
    installed_handler = handler;
    install_spare_stack();
    for (const auto& signal : crash_signals) {
        struct sigaction action { };
        action.sa_handler = on_crash_signal;
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal.number, &action, nullptr);
    }
}

void abort_process() noexcept
{
    restore_default_action(SIGABRT);
    std::abort();
}

}
