/*
 * Builds the option objects that the web view's environment is created with, as COM objects of the
 * program's own: one registration of the program's scheme and an options object that holds it.
 * Both keep their reference count in a shared counter that starts at one, so the object from `new`
 * is handed, with that single reference, to a `ComPtr` that takes it over. Text and counts go out
 * through `copy_out`, which follows COM's rules for out parameters. `make_environment_options` is
 * the only way in, and builds the registration before the options that hold it.
 */
#include "desktops/win32/environment_options.h"

#include <atomic>
#include <cwchar>
#include <utility>
#include <vector>

namespace kelvor::win32 {

namespace {

// A copy of `text` that the caller frees with CoTaskMemFree, as COM's text out parameters are.
HRESULT copy_out(const std::wstring& text, LPWSTR* out)
{
    if (out == nullptr)
        return E_POINTER;
    // One wide character more than the text for its terminator: a six-letter scheme takes seven,
    // fourteen bytes with Windows' two-byte wchar_t, and the copy below includes the terminator.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
    if (*out == nullptr)
        return E_OUTOFMEMORY;
    std::wmemcpy(*out, text.c_str(), text.size() + 1);
    return S_OK;
}

HRESULT copy_out(BOOL value, BOOL* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = value;
    return S_OK;
}

// The reference count of a COM object of ours, which deletes the object when the last reference goes.
template <typename Self> class RefCounted {
public:
    // Atomic, since COM may add and release references from several threads.
    ULONG add_reference() { return ++m_references; }
    ULONG release_reference(Self* self)
    {
        // The object is deleted by the call that releases the last reference, so nothing of `self`
        // may be touched after that call returns zero.
        const ULONG left = --m_references;
        if (left == 0)
            delete self;
        return left;
    }

private:
    std::atomic<ULONG> m_references { 1 };
};

class SchemeRegistration final : public ICoreWebView2CustomSchemeRegistration {
public:
    explicit SchemeRegistration(std::wstring scheme)
        : m_scheme(std::move(scheme))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        // The out parameter is cleared before the interface is checked, so a refused query always
        // leaves it null.
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_ICoreWebView2CustomSchemeRegistration))
            return E_NOINTERFACE;
        *object = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_count.add_reference(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_count.release_reference(this); }

    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return copy_out(m_scheme, name); }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override { return copy_out(m_secure, secure); }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL secure) override
    {
        m_secure = secure;
        return S_OK;
    }
    // No other origin may request the program's files: only its own pages load them.
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override
    {
        if (count == nullptr || origins == nullptr)
            return E_POINTER;
        *count = 0;
        *origins = nullptr;
        return S_OK;
    }
    // The allowed origins are fixed at none; a caller cannot widen them.
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* has_authority) override
    {
        return copy_out(TRUE, has_authority);
    }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL has_authority) override
    {
        return has_authority ? S_OK : E_INVALIDARG;
    }

private:
    friend class RefCounted<SchemeRegistration>;
    ~SchemeRegistration() = default;

    std::wstring m_scheme;
    // The program's origin uses plain HTTP semantics, not those of a secure origin.
    BOOL m_secure { FALSE };
    RefCounted<SchemeRegistration> m_count;
};

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions, public ICoreWebView2EnvironmentOptions4 {
public:
    EnvironmentOptions(std::wstring target_version, ComPtr<ICoreWebView2CustomSchemeRegistration> scheme)
        : m_target_version(std::move(target_version))
    {
        // The options start with exactly this one registration; `SetCustomSchemeRegistrations` may
        // later replace it.
        m_schemes.push_back(std::move(scheme));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions))
            *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions4))
            *object = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
        else
            return E_NOINTERFACE;
        // Each successful query hands out a reference of its own, whichever of the two interfaces
        // it returns.
        m_count.add_reference();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_count.add_reference(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_count.release_reference(this); }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override
    {
        return copy_out(m_arguments, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override
    {
        // A null text is stored as the empty text, so the getters never have to copy out a null.
        m_arguments = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(m_language, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override
    {
        m_language = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override
    {
        return copy_out(m_target_version, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override
    {
        m_target_version = value != nullptr ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override
    {
        return copy_out(m_single_sign_on, allow);
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override
    {
        m_single_sign_on = allow;
        return S_OK;
    }

    // The registrations in an array that the caller frees with CoTaskMemFree, each with a reference of
    // the caller's own.
    HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
        UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override
    {
        if (count == nullptr || registrations == nullptr)
            return E_POINTER;
        *count = 0;
        *registrations = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            ::CoTaskMemAlloc(m_schemes.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (*registrations == nullptr)
            return E_OUTOFMEMORY;
        for (const auto& scheme : m_schemes) {
            scheme->AddRef();
            (*registrations)[(*count)++] = scheme.get();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
        UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override
    {
        if (count > 0 && registrations == nullptr)
            return E_POINTER;
        // Clearing releases the references held to the registrations set before.
        m_schemes.clear();
        for (UINT32 index = 0; index < count; ++index)
            m_schemes.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>::share(registrations[index]));
        return S_OK;
    }

private:
    friend class RefCounted<EnvironmentOptions>;
    ~EnvironmentOptions() = default;

    std::wstring m_arguments;
    std::wstring m_language;
    std::wstring m_target_version;
    BOOL m_single_sign_on { FALSE };
    std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> m_schemes;
    RefCounted<EnvironmentOptions> m_count;
};

}

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    const std::wstring& scheme, const std::wstring& target_version)
{
    // The registration's single reference goes to the options object, which then holds it for as
    // long as it lives.
    ComPtr<ICoreWebView2CustomSchemeRegistration> registration(new SchemeRegistration(scheme));
    return ComPtr<ICoreWebView2EnvironmentOptions>(new EnvironmentOptions(target_version, std::move(registration)));
}

}
