// A program that the opener's tests open. It writes its arguments, in UTF-8, each ended by a zero byte, to
// a file named after itself with ".opened" appended, so that a test sees that it ran and with what.
#include "zero_ended_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

int main()
{
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr)
        return 1;
    const std::string written = kelvor::testing_support::zero_ended_arguments(arguments, count);
    ::LocalFree(arguments);

    wchar_t own_path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, own_path, MAX_PATH);
    const std::wstring marker = std::wstring(own_path, length) + L".opened";
    // Written under another name and renamed, so that a reader never sees half of it.
    const std::wstring partial = marker + L".part";
    HANDLE file = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD done = 0;
    const bool wrote = ::WriteFile(file, written.data(), static_cast<DWORD>(written.size()), &done, nullptr);
    ::CloseHandle(file);
    return wrote && ::MoveFileW(partial.c_str(), marker.c_str()) ? 0 : 1;
}
