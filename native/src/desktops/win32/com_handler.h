#pragma once

#include "desktops/win32/com_ptr.h"

#include <unknwn.h>

#include <atomic>
#include <exception>
#include <functional>
#include <utility>

namespace kelvor::win32 {

// The COM object that a WebView2 call takes for a completion or an event: one interface with one method,
// Invoke, which runs `body`. Reference-counted; it deletes itself when the last reference goes.
template <typename Interface, typename... Args> class ComHandler final : public Interface {
public:
    using Body = std::function<HRESULT(Args...)>;

    ComHandler(REFIID iid, Body body)
        : m_iid(iid)
        , m_body(std::move(body))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, m_iid)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    // Called by the web view: nothing may be thrown back into it. A throw here is a fault of ours with
    // nobody to report it to, so it ends the program through the fatal-error routine.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override
    {
        try {
            return m_body(args...);
        } catch (...) {
            std::terminate();
        }
    }

private:
    ~ComHandler() = default;

    const IID m_iid;
    Body m_body;
    std::atomic<ULONG> m_references { 1 };
};

namespace detail {

template <typename Interface, typename Method> struct HandlerOf;
template <typename Interface, typename... Args>
struct HandlerOf<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
    using Type = ComHandler<Interface, Args...>;
};

}

// A handler for `Interface` (whose IID is `iid`) that runs `body` with the arguments of its Invoke.
template <typename Interface, typename Body> ComPtr<Interface> make_handler(REFIID iid, Body&& body)
{
    using Handler = typename detail::HandlerOf<Interface, decltype(&Interface::Invoke)>::Type;
    return ComPtr<Interface>(new Handler(iid, typename Handler::Body(std::forward<Body>(body))));
}

}
