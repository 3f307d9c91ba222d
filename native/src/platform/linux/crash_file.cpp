#include "platform/crash_file.h"

#include "platform/linux/file_descriptor.h"
#include "util/fixed_text.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvor::platform {

namespace {

// The name with the user id before its extension, "kelvor-error-1000.log" for "kelvor-error.log", built without
// the heap; empty when it does not fit.
FixedPath with_user_id(const FixedPath& path, uid_t user)
{
    const std::string_view text(path.text.data());
    const auto name_start = text.rfind('/') + 1;
    auto extension_start = text.rfind('.');
    if (extension_start == std::string_view::npos || extension_start < name_start)
        extension_start = text.size();
    FixedText<32> suffix;
    suffix.append("-").append_decimal(user);
    FixedPath named;
    if (text.size() + suffix.view().size() >= named.text.size())
        return named;
    auto end = std::copy_n(text.data(), extension_start, named.text.data());
    end = std::copy(suffix.view().begin(), suffix.view().end(), end);
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(extension_start), text.end(), end);
    return named;
}

// The temporary folder is shared by every user, and the first to crash owns the log's name there; another
// user's records then go to a name of their own beside it rather than nowhere. Whatever sits at the name (a
// file, a link, a FIFO) counts as its owner's.
FixedPath own_log_path(const FixedPath& path)
{
    struct stat status;
    if (::lstat(path.text.data(), &status) != 0 || status.st_uid == ::geteuid())
        return path;
    return with_user_id(path, ::geteuid());
}

// The log lies in a folder that every user can write to, so what is found at its name is checked:
// O_NOFOLLOW refuses a symbolic link that would send the record elsewhere, O_NONBLOCK keeps a planted
// FIFO from blocking the crash, and the owner test keeps another user's file from receiving our record.
FileDescriptor open_for_appending(const FixedPath& path)
{
    FileDescriptor file(retry_on_interrupt([&] {
        return ::open(path.text.data(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    }));
    struct stat status;
    if (!file.valid() || ::fstat(file.get(), &status) != 0)
        return {};
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return {};
    return file;
}

bool write_piece(const FileDescriptor& file, std::string_view piece)
{
    while (!piece.empty()) {
        auto count = retry_on_interrupt([&] { return ::write(file.get(), piece.data(), piece.size()); });
        if (count <= 0)
            return false;
        piece.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

}

void append_to_file(const FixedPath& path, std::span<const std::string_view> pieces) noexcept
{
    if (path.empty())
        return;
    const auto own_path = own_log_path(path);
    if (own_path.empty())
        return;
    auto file = open_for_appending(own_path);
    if (!file.valid())
        return;
    // A record cut short is still worth more than none, so the pieces before a failed write stay.
    for (auto piece : pieces) {
        if (!write_piece(file, piece))
            return;
    }
}

}
