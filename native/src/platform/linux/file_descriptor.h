#pragma once

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace kelvor::platform {

// Calls `call` again for as long as it fails because a signal interrupted it.
template <typename Call> auto retry_on_interrupt(Call call)
{
    while (true) {
        auto result = call();
        if (!(result == -1 && errno == EINTR))
            return result;
    }
}

// Owns one open file descriptor; move-only; closes it when destroyed.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        std::swap(m_descriptor, other.m_descriptor);
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // close(2) is not retried: on Linux the descriptor is gone even when close reports EINTR.
    ~FileDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }

    bool valid() const { return m_descriptor >= 0; }
    int get() const { return m_descriptor; }

private:
    int m_descriptor { -1 };
};

}
