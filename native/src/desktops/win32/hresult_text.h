#pragma once

#include <windows.h>

#include <string>

namespace kelvor::win32 {

// The system's text for a COM failure code: the system error text of the Windows error that it wraps, or
// the system's message followed by the code in hexadecimal, as COM codes are written.
std::string hresult_text(HRESULT code);

}
