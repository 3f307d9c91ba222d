/*
 * Converts runtime UTF-16 text to and from UTF-8, hands strings out in COM task memory the caller
 * frees, and reads process environment variables.
 */
#include "text.h"

#include "platform/windows/wide_text.h"

#include <objbase.h>

#include <cwchar>

namespace kelvor::stand_in {

std::string utf8(const wchar_t* text)
{
    return text != nullptr ? platform::to_utf8(text) : std::string();
}

std::wstring wide(std::string_view text)
{
    return platform::to_wide(text);
}

HRESULT copy_out(const std::wstring& text, LPWSTR* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (*out == nullptr)
        return E_OUTOFMEMORY;
    // Copies the terminator too, so the caller gets a null-terminated string.
    std::wmemcpy(*out, text.c_str(), text.size() + 1);
    return S_OK;
}

std::wstring environment_variable(const wchar_t* name)
{
    // With no buffer the call returns the size including the terminator; zero means the variable
    // is absent.
    const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0)
        return {};
    std::wstring value(needed, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), needed);
    // On success the length excludes the terminator, so "abc" gives needed 4 and length 3. A
    // length not below needed means the value grew between calls, and the result is then empty.
    value.resize(length < needed ? length : 0);
    return value;
}

}
