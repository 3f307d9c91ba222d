#pragma once

#include <windows.h>

namespace kelvor::platform {

// Owns one GDI bitmap and deletes it when destroyed.
class OwnedBitmap {
public:
    OwnedBitmap() = default;
    explicit OwnedBitmap(HBITMAP bitmap)
        : m_bitmap(bitmap)
    {
    }
    ~OwnedBitmap()
    {
        if (m_bitmap != nullptr)
            ::DeleteObject(m_bitmap);
    }
    OwnedBitmap(const OwnedBitmap&) = delete;
    OwnedBitmap& operator=(const OwnedBitmap&) = delete;

    HBITMAP* out() { return &m_bitmap; }
    HBITMAP get() const { return m_bitmap; }

private:
    HBITMAP m_bitmap { nullptr };
};

}
