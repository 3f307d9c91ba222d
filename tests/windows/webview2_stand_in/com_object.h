#pragma once

#include "desktops/win32/com_ptr.h"
#include "record.h"
#include "text.h"

#include <windows.h>

#include <atomic>
#include <utility>
#include <vector>

namespace kelvor::stand_in {

// A COM object of one interface chain, `Interface` at its end, counted from one. It answers
// QueryInterface for IUnknown and for the ids it is made with (the chain's interfaces it offers) and records
// every other question, as a runtime older than the host's wishes answers E_NOINTERFACE.
template <typename Interface> class Object : public Interface {
public:
    Object(const char* name, std::vector<const IID*> offered)
        : m_name(name)
        , m_offered(std::move(offered))
    {
    }
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        bool offered = IsEqualIID(iid, IID_IUnknown);
        for (const IID* one : m_offered)
            offered = offered || IsEqualIID(iid, *one);
        if (!offered) {
            wchar_t text[64];
            ::StringFromGUID2(iid, text, 64);
            record(std::string(m_name) + ".QueryInterface", { { "iid", utf8(text) }, { "answer", "E_NOINTERFACE" } });
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const long left = --m_references;
        if (left < 0)
            record(std::string(m_name) + ".Release", { { "fault", "released more often than held" } });
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left < 0 ? 0 : left);
    }
    long references() const { return m_references; }
    const char* name() const { return m_name; }

private:
    const char* m_name;
    std::vector<const IID*> m_offered;
    std::atomic<long> m_references { 1 };
};

// The stand-in holds its references as the program does.
using win32::ComPtr;

// Hands `object` out with a reference for the caller.
template <typename T> HRESULT hand_out(T* object, T** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = object;
    if (object != nullptr)
        object->AddRef();
    return S_OK;
}

}
