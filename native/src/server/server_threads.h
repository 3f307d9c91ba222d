#pragma once

#include "platform/thread.h"

#include <functional>
#include <string>

namespace kelvor {

// How the phone server starts its threads, and whom it tells when it cannot. Without its threads the
// server accepts no phone, so the reason is also kept in the server's state, where `status` finds it.
struct ServerThreads {
    platform::ThreadStarter start { platform::start_os_thread };
    // Told once, on the thread that met the failure, why the link is down; the program logs it.
    std::function<void(const std::string& reason)> on_link_down { [](const std::string&) {} };
};

}
