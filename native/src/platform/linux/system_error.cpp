#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace kelvor::platform {

std::string system_error_text(int code)
{
    // The GNU strerror_r answers a pointer that may or may not be the buffer; both are fine to read.
    char buffer[256];
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::string last_system_error_text()
{
    return system_error_text(errno);
}

}
