#pragma once

#include "com_object.h"
#include "resource_objects.h"

#include <WebView2.h>

#include <string>

namespace kelvor::stand_in {

class NavigationArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
public:
    NavigationArgs(std::wstring uri, UINT64 id)
        : Object("NavigationStartingEventArgs", { &IID_ICoreWebView2NavigationStartingEventArgs })
        , m_uri(std::move(uri))
        , m_id(id)
    {
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(m_uri, uri); }
    // Every navigation reports itself as neither user-initiated nor redirected.
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return answer<BOOL>(FALSE, value); }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return answer<BOOL>(FALSE, value); }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return answer(m_cancel, cancel); }
    // The BOOL is kept as given. cancelled() treats any non-zero value as a cancel.
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override
    {
        m_cancel = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return answer(m_id, id); }

    bool cancelled() const { return m_cancel != FALSE; }

private:
    std::wstring m_uri;
    UINT64 m_id;
    BOOL m_cancel { FALSE };
};

class ContentLoadingArgs final : public Object<ICoreWebView2ContentLoadingEventArgs> {
public:
    explicit ContentLoadingArgs(UINT64 id)
        : Object("ContentLoadingEventArgs", { &IID_ICoreWebView2ContentLoadingEventArgs })
        , m_id(id)
    {
    }
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override { return answer<BOOL>(FALSE, value); }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return answer(m_id, id); }

private:
    UINT64 m_id;
};

// A message the page posted: a string, or (`is_string` false) some other JSON value.
class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    // source is what get_Source hands out. text is the posted string, or, when is_string is false,
    // JSON text exactly as the test gave it.
    MessageArgs(std::wstring source, std::wstring text, bool is_string)
        : Object("WebMessageReceivedEventArgs", { &IID_ICoreWebView2WebMessageReceivedEventArgs })
        , m_source(std::move(source))
        , m_text(std::move(text))
        , m_is_string(is_string)
    {
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override { return copy_out(m_source, value); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override
    {
        // A string is turned into JSON by quoting it: hello goes out as "hello", with
        // nlohmann::json's escapes. A non-string message is already JSON and goes out unchanged.
        return copy_out(m_is_string ? wide(nlohmann::json(utf8(m_text.c_str())).dump()) : m_text, value);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override
    {
        // Only a string message has a string form. For any other message the out pointer is set to
        // null and E_INVALIDARG is returned.
        if (m_is_string)
            return copy_out(m_text, value);
        if (value != nullptr)
            *value = nullptr;
        return E_INVALIDARG;
    }

private:
    std::wstring m_source;
    std::wstring m_text;
    bool m_is_string;
};

class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs> {
public:
    explicit NewWindowArgs(std::wstring uri)
        : Object("NewWindowRequestedEventArgs", { &IID_ICoreWebView2NewWindowRequestedEventArgs })
        , m_uri(std::move(uri))
    {
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(m_uri, uri); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override
    {
        // Only whether a view was given is kept; the view itself is not held. get_NewWindow always
        // answers null.
        m_new_window = window != nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override
    {
        return answer(static_cast<ICoreWebView2*>(nullptr), window);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override
    {
        // Handled TRUE with no view put makes window_opens false. Handled left FALSE opens a
        // window whatever NewWindow holds.
        m_handled = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return answer(m_handled, handled); }
    // Every window request reports itself as user-initiated.
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return answer<BOOL>(TRUE, value); }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override
    {
        // Each call hands out a fresh Deferral, whose Complete only records.
        return answer<ICoreWebView2Deferral*>(new Deferral(), deferral);
    }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }

    // Whether a window would open: none does when the host handled the request without giving a view.
    bool window_opens() const { return m_handled == FALSE || m_new_window; }

private:
    std::wstring m_uri;
    bool m_new_window { false };
    BOOL m_handled { FALSE };
};

class ProcessFailedArgs final : public Object<ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
        : Object("ProcessFailedEventArgs", { &IID_ICoreWebView2ProcessFailedEventArgs })
        , m_kind(kind)
    {
    }
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override
    {
        return answer(m_kind, kind);
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND m_kind;
};

// A key that the focused page is about to take, offered to the host first.
class AcceleratorArgs final : public Object<ICoreWebView2AcceleratorKeyPressedEventArgs> {
public:
    // kind and key come from the key command and are handed back unchanged.
    AcceleratorArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key)
        : Object("AcceleratorKeyPressedEventArgs", { &IID_ICoreWebView2AcceleratorKeyPressedEventArgs })
        , m_kind(kind)
        , m_key(key)
    {
    }
    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override
    {
        return answer(m_kind, kind);
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override { return answer(m_key, key); }
    // The lParam and the physical key status are fixed values, the same for every key.
    HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* value) override { return answer<INT>(1, value); }
    HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) override
    {
        return answer(COREWEBVIEW2_PHYSICAL_KEY_STATUS { 1, 0, 0, 0, 0, 0 }, status);
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return answer(m_handled, handled); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override
    {
        m_handled = handled;
        return S_OK;
    }

    // Any non-zero BOOL the host put counts as handled.
    bool handled() const { return m_handled != FALSE; }

private:
    COREWEBVIEW2_KEY_EVENT_KIND m_kind;
    UINT m_key;
    BOOL m_handled { FALSE };
};

}
