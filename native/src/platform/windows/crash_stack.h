#pragma once

namespace kelvor::platform {

// Keeps room on the calling thread's stack for the crash handler, which runs on the overflowing stack itself
// after a stack overflow. The system keeps that room for each thread apart, so every thread of the program
// asks for it.
void keep_crash_room_on_this_thread() noexcept;

}
