#include "platform/folders.h"

#include "platform/system_error.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <shlobj.h>

namespace kelvor::platform {

namespace {

// GetTempPath2W (Windows 11, and Windows 10 from its 2022 updates) gives processes that run as the system
// a folder of their own; older systems have only GetTempPathW. Looked up at run time, so that one program
// runs on both. Both write at most MAX_PATH + 1 characters and answer the length without the final zero.
using GetTempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

GetTempPathFunction get_temp_path_function()
{
    static const GetTempPathFunction function = [] {
        if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
            if (FARPROC found = ::GetProcAddress(kernel, "GetTempPath2W"))
                return reinterpret_cast<GetTempPathFunction>(reinterpret_cast<void*>(found));
        }
        return &::GetTempPathW;
    }();
    return function;
}

// The temporary folder into `buffer`, with its final backslash; the length, 0 on failure. No heap.
DWORD temp_folder_text(wchar_t (&buffer)[MAX_PATH + 1])
{
    const DWORD length = get_temp_path_function()(MAX_PATH + 1, buffer);
    return length <= MAX_PATH ? length : 0;
}

}

Result<std::filesystem::path> app_data_folder(std::string_view identifier)
{
    wchar_t* roaming = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming);
    if (FAILED(result)) {
        ::CoTaskMemFree(roaming);
        return fail("The system names no folder for application data: " + system_error_text(static_cast<int>(result)));
    }
    std::filesystem::path folder(roaming);
    ::CoTaskMemFree(roaming);
    return folder / to_wide(identifier);
}

std::filesystem::path temp_folder()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = temp_folder_text(buffer);
    return std::filesystem::path(std::wstring_view(buffer, length));
}

FixedPath temp_file_path(std::string_view name) noexcept
{
    // 1. The folder, converted to UTF-8 into the fixed buffer; it ends with a backslash.
    FixedPath path;
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = temp_folder_text(folder);
    if (length == 0)
        return path;
    const int written = ::WideCharToMultiByte(CP_UTF8, 0, folder, static_cast<int>(length), path.text.data(),
        static_cast<int>(path.text.size()), nullptr, nullptr);
    // 2. The name after it, if both and the final zero fit.
    const auto used = static_cast<std::size_t>(written);
    if (written <= 0 || used + name.size() >= path.text.size()) {
        path.text[0] = '\0';
        return path;
    }
    std::copy(name.begin(), name.end(), path.text.data() + used);
    path.text[used + name.size()] = '\0';
    return path;
}

}
