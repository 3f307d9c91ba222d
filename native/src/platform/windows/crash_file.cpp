#include "platform/crash_file.h"

#include "platform/windows/handle.h"

#include <windows.h>

namespace kelvor::platform {

namespace {

// The path's UTF-16 form on the stack; false when it does not fit.
bool wide_path(const FixedPath& path, wchar_t (&wide)[4096])
{
    const int count = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.text.data(), -1, wide, 4096);
    return count > 0;
}

// Appending with read, write and delete sharing, so that other processes and threads may use the log
// meanwhile. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than where it points, and the type
// test then refuses it (and a device or pipe planted at the name), as the record belongs in a plain file.
Handle open_for_appending(const FixedPath& path)
{
    wchar_t wide[4096];
    if (!wide_path(path, wide))
        return {};
    Handle file(::CreateFileW(wide, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK)
        return {};
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(file.get(), &information))
        return {};
    if (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        return {};
    return file;
}

bool write_piece(const Handle& file, std::string_view piece)
{
    while (!piece.empty()) {
        DWORD written = 0;
        const auto size = static_cast<DWORD>(std::min<std::size_t>(piece.size(), 1u << 30));
        if (!::WriteFile(file.get(), piece.data(), size, &written, nullptr) || written == 0)
            return false;
        piece.remove_prefix(written);
    }
    return true;
}

}

void append_to_file(const FixedPath& path, std::span<const std::string_view> pieces) noexcept
{
    if (path.empty())
        return;
    auto file = open_for_appending(path);
    if (!file.valid())
        return;
    // A record cut short is still worth more than none, so the pieces before a failed write stay.
    for (auto piece : pieces) {
        if (!write_piece(file, piece))
            return;
    }
}

}
