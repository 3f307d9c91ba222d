#pragma once

#include <windows.h>
#include <filesystem>
#include <string>

namespace kelvor::testing_support {

// Sets a variable of the process's environment (as Windows reads it) with a text in UTF-16, and puts it
// back as it was at the end.
class ScopedWideVariable {
public:
    ScopedWideVariable(const wchar_t* name, const wchar_t* value)
        : m_name(name)
    {
        wchar_t buffer[32768];
        const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
        m_had_value = length > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
        m_value.assign(buffer, length);
        ::SetEnvironmentVariableW(name, value);
    }
    ~ScopedWideVariable() { ::SetEnvironmentVariableW(m_name.c_str(), m_had_value ? m_value.c_str() : nullptr); }
    ScopedWideVariable(const ScopedWideVariable&) = delete;
    ScopedWideVariable& operator=(const ScopedWideVariable&) = delete;

private:
    std::wstring m_name;
    std::wstring m_value;
    bool m_had_value { false };
};

// The folder that holds the running test program (and the programs built beside it).
inline std::filesystem::path program_folder()
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length)).parent_path();
}

// A file name that needs all of UTF-8: an emoji (outside the basic plane), an accented letter and a space.
inline const std::string emoji_name = "deck \xF0\x9F\x8E\xB9 caf\xC3\xA9";

}
