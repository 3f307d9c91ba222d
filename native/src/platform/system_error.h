#pragma once

#include <string>

namespace kelvor::platform {

// The system's message for an error code, then " (os error ", the decimal code and ")".
std::string system_error_text(int code);

// The system error text of the error that the last failed system call on this thread reported.
std::string last_system_error_text();

}
