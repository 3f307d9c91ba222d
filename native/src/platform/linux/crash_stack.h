#pragma once

#include <cstddef>
#include <memory>

namespace kelvor::platform {

// The room the crash signal handler runs in on a thread whose own stack has overflowed.
constexpr std::size_t crash_stack_bytes = 64 * 1024;

// Gives the calling thread a spare stack for its signal handlers while the object lives: the alternate signal
// stack belongs to one thread, and a stack overflow leaves no room on the thread's own stack for the crash
// handler. The thread must end, or drop the object, on the thread that made it.
class CrashStack {
public:
    CrashStack();
    ~CrashStack();
    CrashStack(const CrashStack&) = delete;
    CrashStack& operator=(const CrashStack&) = delete;

private:
    std::unique_ptr<std::byte[]> m_stack;
};

// Gives the calling thread `stack` as its spare stack for signal handlers, for the rest of the thread.
void use_crash_stack(std::byte* stack, std::size_t size) noexcept;

}
