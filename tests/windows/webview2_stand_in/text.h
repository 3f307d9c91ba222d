#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kelvor::stand_in {

// UTF-8 of a runtime text; a null pointer reads as the empty text.
std::string utf8(const wchar_t* text);
std::wstring wide(std::string_view text);

// Hands `text` out as the runtime does: a copy the caller frees with CoTaskMemFree.
HRESULT copy_out(const std::wstring& text, LPWSTR* out);

// The process's variable `name`, or the empty text.
std::wstring environment_variable(const wchar_t* name);

// Answers an out-parameter of a plain value.
template <typename T> HRESULT answer(T value, T* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = value;
    return S_OK;
}

}
