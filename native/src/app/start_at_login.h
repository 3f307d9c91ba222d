#pragma once

#include "util/result.h"

namespace kelvor {

// Start at login for this program: one entry of the user's, named by the program's identifier, that starts
// this very program hidden ("--hidden"). Only the user switches it on.

// Whether the entry is there and switched on.
[[nodiscard]] Result<bool> start_at_login_enabled();

// Writes the entry, or removes it.
[[nodiscard]] Result<void> set_start_at_login(bool on);

}
