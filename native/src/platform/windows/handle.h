#pragma once

#include <windows.h>
#include <utility>

namespace kelvor::platform {

// Owns one kernel handle; move-only; closes it when destroyed. Both null and INVALID_HANDLE_VALUE mean none,
// as Windows functions answer one or the other.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle)
        : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle)
    {
    }
    Handle(Handle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr))
    {
    }
    Handle& operator=(Handle&& other) noexcept
    {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (m_handle != nullptr)
            ::CloseHandle(m_handle);
    }

    bool valid() const { return m_handle != nullptr; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle { nullptr };
};

}
