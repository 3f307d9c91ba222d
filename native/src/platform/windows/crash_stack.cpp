#include "platform/windows/crash_stack.h"

#include <windows.h>

namespace kelvor::platform {

namespace {

// Enough for the crash handler's record: its path, its text and the file calls.
constexpr ULONG crash_room_bytes = 64 * 1024;

}

void keep_crash_room_on_this_thread() noexcept
{
    ULONG room = crash_room_bytes;
    // Without it a stack overflow on this thread ends the process without a record, which is all it costs.
    (void)::SetThreadStackGuarantee(&room);
}

}
