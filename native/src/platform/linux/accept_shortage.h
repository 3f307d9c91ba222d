#pragma once

#include <cerrno>

namespace kelvor::platform {

// True when accept failed with `error` for want of descriptors, buffers or memory: the connection stays
// queued, and an accept loop waits `accept_shortage_pause` (socket.h) before it asks again.
inline bool is_accept_shortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}
