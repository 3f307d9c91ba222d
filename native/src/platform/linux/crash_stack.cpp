#include "platform/linux/crash_stack.h"

#include <signal.h>

namespace kelvor::platform {

void use_crash_stack(std::byte* stack, std::size_t size) noexcept
{
    stack_t spare {};
    spare.ss_sp = stack;
    spare.ss_size = size;
    // Without it a stack overflow on this thread ends the process without a record, which is all it costs.
    (void)::sigaltstack(&spare, nullptr);
}

CrashStack::CrashStack()
    : m_stack(new std::byte[crash_stack_bytes])
{
    use_crash_stack(m_stack.get(), crash_stack_bytes);
}

CrashStack::~CrashStack()
{
    // The thread lets go of the stack before it is freed, so that a signal late in the thread's end never
    // runs on freed memory.
    stack_t none {};
    none.ss_flags = SS_DISABLE;
    (void)::sigaltstack(&none, nullptr);
}

}
