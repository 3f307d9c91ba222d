#pragma once

#include "util/result.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace kelvor::platform {

// Starts `run(argument)` on a new detached thread whose stack is `stack_bytes` long. The error names the
// call that failed and why.
[[nodiscard]] Result<void> start_os_thread(void (*run)(void*), void* argument, std::size_t stack_bytes);

// How a detached thread is started: `start_os_thread`, or a test's own that fails on purpose.
using ThreadStarter = std::function<Result<void>(void (*run)(void*), void* argument, std::size_t stack_bytes)>;

// Starts `body` (a callable that may own move-only values) on a new detached thread whose stack is
// `stack_bytes` long, through `start`. When no thread can be started, `body` is destroyed here and the
// error is given.
template <typename Body>
[[nodiscard]] Result<void> start_detached_thread(
    Body body, std::size_t stack_bytes, const ThreadStarter& start = start_os_thread)
{
    auto owned = std::make_unique<Body>(std::move(body));
    auto run = [](void* argument) {
        const std::unique_ptr<Body> taken { static_cast<Body*>(argument) };
        (*taken)();
    };
    TRY(start(run, owned.get(), stack_bytes));
    // The new thread owns the body from here on.
    (void)owned.release();
    return {};
}

// Runs `body` on a new thread whose stack is `stack_bytes` long and waits for it to end. Fails, without
// running `body`, with the system error text when no such thread can be started.
[[nodiscard]] Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> body);

}
