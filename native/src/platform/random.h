#pragma once

#include "util/result.h"

#include <cstddef>
#include <span>

namespace kelvor::platform {

// Fills `bytes` from the operating system's cryptographic generator; the error is the system error text.
[[nodiscard]] Result<void> fill_random(std::span<std::byte> bytes);

}
