#include "platform/system_error.h"

#include "platform/message_inserts.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace kelvor::platform {

std::string system_error_text(int code)
{
    return system_error_text(code, {});
}

std::string system_error_text(int code, std::string_view subject)
{
    // 1. The system's message in the user's language; FormatMessage ends it with a line break. Its inserts
    //    are left for step 2: the system would read the arguments in the format each insert names.
    wchar_t* buffer = nullptr;
    const DWORD length
        = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring_view message(buffer, buffer != nullptr ? length : 0);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.remove_suffix(1);
    // 2. The subject in the message's inserts, or the sentences that hold them left out.
    std::string text = fill_message_inserts(to_utf8(message), subject);
    ::LocalFree(buffer);
    if (text.empty())
        text = "Unknown error";
    // 3. The code, so that a message in any language can still be looked up.
    return text + " (os error " + std::to_string(code) + ")";
}

std::string last_system_error_text()
{
    return system_error_text(static_cast<int>(::GetLastError()));
}

std::string last_system_error_text_about(std::string_view subject)
{
    return system_error_text(static_cast<int>(::GetLastError()), subject);
}

}
