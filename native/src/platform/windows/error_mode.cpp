#include "platform/windows/error_mode.h"

#include <windows.h>

namespace kelvor::platform {

void fail_critical_errors_on_this_thread()
{
    (void)::SetThreadErrorMode(SEM_FAILCRITICALERRORS, nullptr); // Fails only for an unknown mode.
}

}
