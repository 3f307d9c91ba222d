#pragma once

#include <unknwn.h>

#include <utility>

namespace kelvor::win32 {

// Holds one reference to a COM object and releases it when destroyed; a copy holds a reference of its own.
template <typename Interface> class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference that the caller owns, as a COM call's out parameter hands one over.
    explicit ComPtr(Interface* owned)
        : m_object(owned)
    {
    }
    ComPtr(ComPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ComPtr(const ComPtr& other)
        : m_object(other.m_object)
    {
        if (m_object != nullptr)
            m_object->AddRef();
    }
    ComPtr& operator=(const ComPtr& other)
    {
        ComPtr copy(other);
        std::swap(m_object, copy.m_object);
        return *this;
    }
    ~ComPtr()
    {
        if (m_object != nullptr)
            m_object->Release();
    }

    // A new reference to an object that someone else holds (an argument of a callback).
    static ComPtr share(Interface* object)
    {
        if (object != nullptr)
            object->AddRef();
        return ComPtr(object);
    }

    Interface* get() const { return m_object; }
    Interface* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // For a COM call's out parameter; the reference held before is released first.
    Interface** put()
    {
        *this = ComPtr();
        return &m_object;
    }

    // The same object through another of its interfaces, or an empty pointer when it has none such.
    template <typename Other> ComPtr<Other> query(REFIID iid) const
    {
        ComPtr<Other> other;
        if (m_object != nullptr)
            m_object->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
        return other;
    }

private:
    Interface* m_object { nullptr };
};

}
