#include "platform/files.h"

#include "platform/system_error.h"
#include "platform/windows/handle.h"

#include <windows.h>

namespace kelvor::platform {

namespace {

// Windows folders and files take their access rights from the folder they are made in; the user's
// application-data folder admits only this user (and the system and administrators), so nothing of ours is
// set here.

Result<void> create_folder(const std::filesystem::path& folder)
{
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Result<void> {} : fail(system_error_text(ERROR_DIRECTORY));
    // Another process may create the same folder between the two calls; that is fine too.
    if (::CreateDirectoryW(folder.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
        return {};
    return fail(last_system_error_text());
}

Result<void> write_all(const Handle& file, std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!::WriteFile(file.get(), bytes.data(), size, &written, nullptr))
            return fail(last_system_error_text());
        bytes = bytes.subspan(written);
    }
    return {};
}

Result<std::string> read_all(const Handle& file)
{
    std::string content;
    char buffer[65536];
    while (true) {
        DWORD count = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr))
            return fail(last_system_error_text());
        if (count == 0)
            return content;
        content.append(buffer, count);
    }
}

// The file at `path` opened for reading with `flags`, or nothing when there is no such file. Sharing
// everything: a writer elsewhere must not be blocked by a read, nor a read by it.
Result<std::optional<Handle>> open_for_reading(const std::filesystem::path& path, DWORD flags)
{
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, flags, nullptr));
    if (file.valid())
        return std::optional<Handle> { std::move(file) };
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return std::optional<Handle> {};
    return fail(system_error_text(static_cast<int>(error)));
}

}

Result<void> create_folder_chain(const std::filesystem::path& folder)
{
    // Each folder from the top down; the root (a drive or a share) is never created.
    std::filesystem::path partial;
    for (const auto& component : folder) {
        partial /= component;
        if (partial == folder.root_path() || partial == folder.root_name() || component.empty()
            || component == folder.root_directory())
            continue;
        TRY(create_folder(partial));
    }
    return {};
}

Result<void> write_private_file(const std::filesystem::path& path, std::span<const std::byte> bytes)
{
    // 1. Create or empty the file; nobody else may open it while it is written.
    Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return fail(last_system_error_text());
    // 2. Write, then flush to the disk: the caller renames this file over the real one next, and a rename
    //    that reaches the disk before the content would leave an empty file after a power loss.
    TRY(write_all(file, bytes));
    if (!::FlushFileBuffers(file.get()))
        return fail(last_system_error_text());
    return {};
}

Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // MOVEFILE_WRITE_THROUGH returns only once the new name is on the disk.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(last_system_error_text());
    return {};
}

Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path)
{
    TRY_ASSIGN(file, open_for_reading(path, FILE_ATTRIBUTE_NORMAL));
    if (!file)
        return std::nullopt;
    // A pipe or a device at a data file's path would hold the reader or give no file's content.
    if (::GetFileType(file->get()) != FILE_TYPE_DISK)
        return fail("not a regular file");
    TRY_ASSIGN(content, read_all(*file));
    return content;
}

Result<std::optional<std::string>> read_own_file(const std::filesystem::path& path)
{
    // 1. Without following a link or junction, which could point at a file that somebody else chose.
    TRY_ASSIGN(file, open_for_reading(path, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!file)
        return std::nullopt;
    // 2. Examine the opened file rather than the path, which may have been replaced in between. Its owner is
    //    not asked: the data folder's inherited rights already admit only this user, the system and the
    //    administrators, and a file that this user wrote from an elevated program belongs to the
    //    administrators' group.
    BY_HANDLE_FILE_INFORMATION information {};
    if (!::GetFileInformationByHandle(file->get(), &information))
        return fail(last_system_error_text());
    if (::GetFileType(file->get()) != FILE_TYPE_DISK
        || (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return fail("not a regular file");
    TRY_ASSIGN(content, read_all(*file));
    return content;
}

void make_own_folder_private(const std::filesystem::path&)
{
    // Nothing to narrow: folders here take their rights from the user's application-data folder (see above).
}

}
