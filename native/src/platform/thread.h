#pragma once

#include "util/result.h"

#include <cstddef>
#include <functional>

namespace kelvor::platform {

// Runs `body` on a new thread whose stack is `stack_size` bytes and waits for it to end. Fails, without
// running `body`, with the system error text when no such thread can be started.
[[nodiscard]] Result<void> run_on_thread_with_stack(std::size_t stack_size, std::function<void()> body);

}
