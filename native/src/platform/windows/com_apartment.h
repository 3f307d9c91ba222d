#pragma once

#include <objbase.h>

namespace kelvor::platform {

// Joins the calling thread to a single-threaded COM apartment for the life of the object, as the shell's
// functions ask of their callers, and leaves it at the end when joining succeeded. A thread that is already
// in an apartment of another kind keeps it: the work goes on there, and nothing is left at the end.
class ComApartment {
public:
    ComApartment()
        : m_joined(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
    {
    }
    ~ComApartment()
    {
        if (m_joined)
            ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_joined;
};

}
