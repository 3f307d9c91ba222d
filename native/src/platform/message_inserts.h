#pragma once

#include <string>
#include <string_view>

namespace kelvor::platform {

// A system message with its inserts ("%1", "%2!s!") made readable: each insert becomes `subject`, the item
// that the failed call was about. Without a subject, every sentence that holds an insert is left out, so that
// no "%1" reaches the user; what remains may be empty.
std::string fill_message_inserts(std::string_view message, std::string_view subject);

}
