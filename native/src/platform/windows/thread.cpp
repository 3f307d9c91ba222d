#include "platform/thread.h"

#include "platform/system_error.h"
#include "platform/windows/crash_stack.h"
#include "platform/windows/error_mode.h"
#include "platform/windows/handle.h"

#include <windows.h>
#include <cerrno>
#include <process.h>

namespace kelvor::platform {
namespace {

struct Start {
    void (*run)(void*);
    void* argument;
};

unsigned __stdcall thread_main(void* start)
{
    fail_critical_errors_on_this_thread();
    keep_crash_room_on_this_thread();
    const std::unique_ptr<Start> taken { static_cast<Start*>(start) };
    taken->run(taken->argument);
    return 0;
}

unsigned __stdcall run_function(void* body)
{
    fail_critical_errors_on_this_thread();
    keep_crash_room_on_this_thread();
    (*static_cast<std::function<void()>*>(body))();
    return 0;
}

// _beginthreadex rather than CreateThread, so that the C runtime sets up its per-thread state. The size is
// the stack's reservation, which is what a deep recursion runs into.
Result<Handle> begin_thread(unsigned(__stdcall* entry)(void*), void* argument, std::size_t stack_bytes)
{
    if (stack_bytes > UINT_MAX)
        return fail("_beginthreadex: the stack size is too large");
    const auto handle = ::_beginthreadex(
        nullptr, static_cast<unsigned>(stack_bytes), entry, argument, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0)
        return fail("_beginthreadex: " + system_error_text(static_cast<int>(::GetLastError())));
    return Handle { reinterpret_cast<HANDLE>(handle) };
}

}

Result<void> start_os_thread(void (*run)(void*), void* argument, std::size_t stack_bytes)
{
    auto start = std::make_unique<Start>(Start { run, argument });
    // The thread runs on when its handle is closed here: a Windows thread is detached by closing it.
    TRY(begin_thread(thread_main, start.get(), stack_bytes));
    (void)start.release();
    return {};
}

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> body)
{
    TRY_ASSIGN(thread, begin_thread(run_function, &body, stack_bytes));
    // The body lives on this stack, so the thread is always waited for before returning.
    if (::WaitForSingleObject(thread.get(), INFINITE) != WAIT_OBJECT_0)
        return fail("WaitForSingleObject: " + last_system_error_text());
    return {};
}

}
