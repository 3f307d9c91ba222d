#include "platform/windows/environment.h"

#include <windows.h>

namespace kelvor::platform {

std::optional<std::wstring> environment_variable(const wchar_t* name)
{
    // The size that is asked for includes the final zero; the length that is written does not.
    ::SetLastError(ERROR_SUCCESS);
    DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::wstring>(L"");
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    if (length >= size)
        return environment_variable(name); // It grew meanwhile.
    value.resize(length);
    return value;
}

}
