#pragma once

#include <string>
#include <string_view>

namespace kelvor::platform {

// The system's message for an error code, then " (os error ", the decimal code and ")".
std::string system_error_text(int code);

// The same with `subject`, what the failed call was about (a path, a program), put where the system's message
// names it ("%1 is not a valid Win32 application."). A message that names its subject never shows "%1":
// without a subject, the sentence that would name it is left out.
std::string system_error_text(int code, std::string_view subject);

// The system error text of the error that the last failed system call on this thread reported.
std::string last_system_error_text();

// The system error text of `code` after the call that failed and what it worked on (a path, an address),
// so that a log or a message says where: "{call} {subject}: {text}", or "{call}: {text}" without a
// subject ("open /x/deck.json: No such file or directory (os error 2)"). The subject fills the message's
// inserts too.
std::string system_error_text(std::string_view call, std::string_view subject, int code);

// The same for the error that the last failed system call on this thread reported.
std::string last_system_error_text(std::string_view call, std::string_view subject = {});

// The system error text of the last failed system call on this thread, with `subject` in the message's inserts
// and nothing before it: for a message that reaches the user as it stands.
std::string last_system_error_text_about(std::string_view subject);

}
