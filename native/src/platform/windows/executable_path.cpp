#include "platform/executable_path.h"

#include "platform/system_error.h"

#include <windows.h>
#include <string>

namespace kelvor::platform {

Result<std::filesystem::path> executable_path()
{
    // GetModuleFileNameW cuts a path that does not fit and answers the buffer's full length then, so the
    // buffer grows until the path fits, up to the longest path the system allows.
    constexpr DWORD longest_path = 32768;
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return fail("finding this program's own file: " + last_system_error_text());
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= longest_path)
            return fail("finding this program's own file: the path is longer than the system allows");
        buffer.resize(buffer.size() * 2);
    }
}

}
