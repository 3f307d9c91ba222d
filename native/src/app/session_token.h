#pragma once

#include "util/result.h"

#include <string>

namespace kelvor {

// A new session token: 16 bytes from the system's cryptographic generator as 32 lower-case hex digits.
// Fails with "unexpected situation" when the generator does.
[[nodiscard]] Result<std::string> new_session_token();

}
