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

// The C library's messages name no subject, so there is nothing to fill in.
std::string system_error_text(int code, std::string_view)
{
    return system_error_text(code);
}

std::string last_system_error_text()
{
    return system_error_text(errno);
}

std::string last_system_error_text_about(std::string_view)
{
    return system_error_text(errno);
}

}
