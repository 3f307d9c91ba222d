#include "platform/crash_signals.h"

#include "platform/crash_place.h"
#include "platform/linux/crash_stack.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <optional>
#include <signal.h>
#include <ucontext.h>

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

// The main thread's spare stack; the threads that the program starts make their own (CrashStack).
alignas(16) std::byte main_crash_stack[crash_stack_bytes];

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

// The address of the instruction that met the fault, from the context the kernel saved; nothing where this
// code does not know the machine's registers.
std::optional<std::uintptr_t> instruction_address(const void* context)
{
    [[maybe_unused]] const auto& registers = static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(registers.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(registers.pc);
#else
    return std::nullopt;
#endif
}

// Where a fault of an instruction happened: the module and offset of the instruction, and for a bad memory
// access the address it touched. dladdr does not allocate; it takes the loader's lock, so a crash while another
// thread loads a library waits for that load.
void describe_fault(int number, const siginfo_t& info, const void* context, CrashPlace& place)
{
    const auto address = instruction_address(context);
    if (!address)
        return;
    Dl_info module {};
    // The signal's context gives the instruction's address as a number, which dladdr takes as a pointer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (::dladdr(reinterpret_cast<const void*>(*address), &module) != 0 && module.dli_fname != nullptr)
        append_code_place(place, module.dli_fname, reinterpret_cast<std::uintptr_t>(module.dli_fbase), *address);
    else
        append_code_place(place, {}, 0, *address);
    if (number == SIGSEGV || number == SIGBUS)
        place.append(" (fault address ").append_hex(reinterpret_cast<std::uintptr_t>(info.si_addr)).append(")");
}

void on_crash_signal(int number, siginfo_t* info, void* context)
{
    // 1. Put the default action back first, so that a second fault inside the handler ends the process
    //    instead of calling the handler again.
    restore_default_action(number);
    // 2. Leave the record, with the fault's place when an instruction raised it (a positive code; a signal
    //    sent by raise or kill has none).
    if (installed_handler != nullptr) {
        CrashPlace place;
        if (info != nullptr && info->si_code > 0)
            describe_fault(number, *info, context, place);
        installed_handler({ name_of(number), place.view() });
    }
    // 3. Let the signal take its default course: a signal sent by raise or kill is raised again, and a
    //    fault raised by the instruction itself happens again when the handler returns.
    (void)::raise(number);
}

}

void install_crash_signals(CrashSignalHandler handler)
{
    installed_handler = handler;
    use_crash_stack(main_crash_stack, sizeof main_crash_stack);
    for (const auto& signal : crash_signals) {
        struct sigaction action { };
        action.sa_sigaction = on_crash_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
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
