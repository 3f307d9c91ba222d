#include "platform/files.h"

#include "platform/linux/file_descriptor.h"
#include "platform/system_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvor::platform {

namespace {

// Folders and files that hold the user's deck and pairing key are no business of other users.
constexpr mode_t private_folder_mode = 0700;
constexpr mode_t private_file_mode = 0600;

Result<void> create_folder(const std::filesystem::path& folder)
{
    struct stat status;
    if (::stat(folder.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? Result<void> {} : fail(system_error_text(ENOTDIR));
    // Another process may create the same folder between the two calls; that is fine too.
    if (::mkdir(folder.c_str(), private_folder_mode) == 0 || errno == EEXIST)
        return {};
    return fail(last_system_error_text());
}

constexpr std::string_view not_regular_text = "not a regular file";

// Data files are plain files; a device, a FIFO or a socket at their path would block a read or a write
// for ever, or give bytes that are no file's content.
Result<void> check_regular_file(const FileDescriptor& file)
{
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return fail(last_system_error_text());
    // A folder keeps the system's own word for it, which says more than ours.
    if (S_ISDIR(status.st_mode))
        return fail(system_error_text(EISDIR));
    if (!S_ISREG(status.st_mode))
        return fail(std::string(not_regular_text));
    return {};
}

Result<void> write_all(const FileDescriptor& file, std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        auto count = retry_on_interrupt([&] { return ::write(file.get(), bytes.data(), bytes.size()); });
        if (count < 0)
            return fail(last_system_error_text());
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return {};
}

Result<std::string> read_all(const FileDescriptor& file)
{
    std::string content;
    char buffer[65536];
    while (true) {
        auto count = retry_on_interrupt([&] { return ::read(file.get(), buffer, sizeof buffer); });
        if (count < 0)
            return fail(last_system_error_text());
        if (count == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(count));
    }
}

// Takes the permissions of group and others away from an opened file or folder that this user owns. A
// failure is not reported: the file is still this user's to use, and refusing it would stop a start
// that worked before, for example on a read-only file system.
void narrow_to_owner(const FileDescriptor& handle, const struct stat& status)
{
    if ((status.st_mode & 077) != 0)
        (void)::fchmod(handle.get(), status.st_mode & 0700);
}

// Makes a rename in `folder` durable. A failure is not reported: the rename has already happened and
// the new content is in place, so reporting it would tell the caller that a finished write failed.
void flush_folder(const std::filesystem::path& folder)
{
    FileDescriptor handle(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.valid())
        (void)::fsync(handle.get());
}

}

Result<void> create_folder_chain(const std::filesystem::path& folder)
{
    // Each folder from the top down, so that the permissions of every folder made here are ours to set.
    std::filesystem::path partial;
    for (const auto& component : folder) {
        partial /= component;
        if (component == partial.root_path() || component.empty())
            continue;
        TRY(create_folder(partial));
    }
    return {};
}

Result<void> write_private_file(const std::filesystem::path& path, std::span<const std::byte> bytes)
{
    // 1. Open without following a symbolic link, so that a link planted at the path cannot redirect the write.
    //    Without waiting, and only into a regular file: opening a FIFO for writing blocks until a reader comes.
    FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, private_file_mode));
    if (!file.valid())
        return fail(last_system_error_text());
    TRY(check_regular_file(file));
    // 2. A file left from an earlier run keeps its old mode on reopening; make it private again.
    if (::fchmod(file.get(), private_file_mode) != 0)
        return fail(last_system_error_text());
    // 3. Write, then flush to the disk: the caller renames this file over the real one next, and a
    //    rename that reaches the disk before the content would leave an empty file after a power loss.
    TRY(write_all(file, bytes));
    if (retry_on_interrupt([&] { return ::fsync(file.get()); }) != 0)
        return fail(last_system_error_text());
    return {};
}

Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return fail(last_system_error_text());
    flush_folder(to.parent_path());
    return {};
}

Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path)
{
    // Without waiting: opening a FIFO for reading would otherwise block until a writer came, and the
    // caller runs on the thread that draws the window.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid() && errno == ENOENT)
        return std::nullopt;
    if (!file.valid())
        return fail(last_system_error_text());
    TRY(check_regular_file(file));
    TRY_ASSIGN(content, read_all(file));
    return content;
}

Result<std::optional<std::string>> read_own_file(const std::filesystem::path& path)
{
    // 1. Without following a link, which could point at a file that somebody else chose. Without
    //    waiting either: opening a FIFO for reading would otherwise block until a writer came.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid() && errno == ENOENT)
        return std::nullopt;
    if (!file.valid())
        return fail(last_system_error_text());
    // 2. Examine the opened file rather than the path, which may have been replaced in between.
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return fail(last_system_error_text());
    if (!S_ISREG(status.st_mode))
        return fail(std::string(not_regular_text));
    if (status.st_uid != ::geteuid())
        return fail("owned by another user");
    // 3. Whatever it holds, no other user is to read it from now on.
    narrow_to_owner(file, status);
    TRY_ASSIGN(content, read_all(file));
    return content;
}

void make_own_folder_private(const std::filesystem::path& folder)
{
    FileDescriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!handle.valid() || ::fstat(handle.get(), &status) != 0 || status.st_uid != ::geteuid())
        return;
    narrow_to_owner(handle, status);
}

}
