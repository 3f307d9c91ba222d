#pragma once

#include <string>
#include <string_view>

namespace kelvor::platform {

// The system's message for an error code, then " (os error ", the decimal code and ")".
std::string system_error_text(int code);

// The system error text of the error that the last failed system call on this thread reported.
std::string last_system_error_text();

// The system error text of `code` after the call that failed and what it worked on (a path, an address),
// so that a log or a message says where: "{call} {subject}: {text}", or "{call}: {text}" without a
// subject ("open /x/deck.json: No such file or directory (os error 2)").
std::string system_error_text(std::string_view call, std::string_view subject, int code);

// The same for the error that the last failed system call on this thread reported.
std::string last_system_error_text(std::string_view call, std::string_view subject = {});

}
