#pragma once

#include <chrono>

namespace kelvor {

// How long a phone connection may take. Tests shorten them; the program keeps the defaults.
struct ConnectionTimes {
    // From the start of a request until its head and body have arrived.
    std::chrono::milliseconds request_deadline { 10000 };
    // How long one read or write may wait without any progress.
    std::chrono::milliseconds io_timeout { 10000 };
};

}
