#pragma once

#include "lib/run_record.h"
#include "util/result.h"

namespace kelvor {

class Shell;

// Runs one action on this computer by its kind and value, on the calling thread. The error is the
// message shown to the user.
[[nodiscard]] Result<void> run_action(Shell& shell, const Run& run);

}
