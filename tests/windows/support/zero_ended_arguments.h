#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kelvor::testing_support {

// The arguments after the program's own name, each in UTF-8 and ended by a zero byte: how the tests' helper
// programs tell a test what they were started with.
inline std::string zero_ended_arguments(const wchar_t* const* arguments, int count)
{
    std::string joined;
    for (int index = 1; index < count; ++index) {
        const std::wstring_view text = arguments[index];
        const int length = static_cast<int>(text.size());
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
        std::string narrow(static_cast<std::size_t>(size), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), size, nullptr, nullptr);
        joined += narrow + '\0';
    }
    return joined;
}

}
