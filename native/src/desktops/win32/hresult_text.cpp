#include "desktops/win32/hresult_text.h"

#include "platform/system_error.h"

#include <cstdio>

namespace kelvor::win32 {

std::string hresult_text(HRESULT code)
{
    if (HRESULT_FACILITY(code) == FACILITY_WIN32)
        return platform::system_error_text(HRESULT_CODE(code));
    // The shared text ends with the code in decimal, which for a COM code is a large negative number that
    // no documentation lists; the hexadecimal form is the one to look up.
    auto text = platform::system_error_text(static_cast<int>(code));
    text = text.substr(0, text.rfind(" (os error "));
    char hexadecimal[16];
    std::snprintf(hexadecimal, sizeof hexadecimal, "0x%08lX", static_cast<unsigned long>(code));
    return text + " (" + hexadecimal + ")";
}

}
