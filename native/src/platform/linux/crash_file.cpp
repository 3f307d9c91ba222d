#include "platform/crash_file.h"

#include "platform/linux/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvor::platform {

namespace {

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
