#pragma once

namespace kelvor::platform {

// Makes calls on the calling thread fail instead of holding it behind the system's critical-error box ("There
// is no disk in the drive"). It is set for each of the program's threads, never for the process: a process's
// error mode is inherited by every program it starts, and a program that a button starts must behave as one
// started from Explorer.
void fail_critical_errors_on_this_thread();

}
