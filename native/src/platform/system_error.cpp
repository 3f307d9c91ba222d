#include "platform/system_error.h"

namespace kelvor::platform {
namespace {

std::string naming(std::string_view call, std::string_view subject, const std::string& text)
{
    std::string named(call);
    if (!subject.empty())
        named.append(" ").append(subject);
    return named + ": " + text;
}

}

std::string system_error_text(std::string_view call, std::string_view subject, int code)
{
    return naming(call, subject, system_error_text(code, subject));
}

std::string last_system_error_text(std::string_view call, std::string_view subject)
{
    // The last error is read before anything else can make a system call and replace it.
    auto text = last_system_error_text_about(subject);
    return naming(call, subject, text);
}

}
