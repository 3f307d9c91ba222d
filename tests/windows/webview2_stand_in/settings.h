#pragma once

#include "com_object.h"

#include <WebView2.h>

namespace kelvor::stand_in {

// The view's settings, up to the fifth version of the interface (pinch zoom) unless the runtime is older;
// every change is recorded.
class Settings final : public Object<ICoreWebView2Settings5> {
public:
    Settings();

// Defines one setting: a BOOL field starting at `initial`, a getter through answer, and a setter
// that records the value as a JSON boolean before storing it. A nonzero BOOL such as 2 is logged
// as true but kept as 2.
#define KELVOR_STAND_IN_SETTING(Name, initial)                                                                         \
    BOOL m_##Name { initial };                                                                                         \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override                                                         \
    {                                                                                                                  \
        return answer(m_##Name, value);                                                                                \
    }                                                                                                                  \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override                                                          \
    {                                                                                                                  \
        record("Settings.put_" #Name, { { "value", value != FALSE } });                                                \
        m_##Name = value;                                                                                              \
        return S_OK;                                                                                                   \
    }
    // Every setting starts TRUE except password autosave, which starts FALSE.
    KELVOR_STAND_IN_SETTING(IsScriptEnabled, TRUE)
    KELVOR_STAND_IN_SETTING(IsWebMessageEnabled, TRUE)
    KELVOR_STAND_IN_SETTING(AreDefaultScriptDialogsEnabled, TRUE)
    KELVOR_STAND_IN_SETTING(IsStatusBarEnabled, TRUE)
    KELVOR_STAND_IN_SETTING(AreDevToolsEnabled, TRUE)
    KELVOR_STAND_IN_SETTING(AreDefaultContextMenusEnabled, TRUE)
    KELVOR_STAND_IN_SETTING(AreHostObjectsAllowed, TRUE)
    KELVOR_STAND_IN_SETTING(IsZoomControlEnabled, TRUE)
    KELVOR_STAND_IN_SETTING(IsBuiltInErrorPageEnabled, TRUE)
    KELVOR_STAND_IN_SETTING(AreBrowserAcceleratorKeysEnabled, TRUE)
    KELVOR_STAND_IN_SETTING(IsPasswordAutosaveEnabled, FALSE)
    KELVOR_STAND_IN_SETTING(IsGeneralAutofillEnabled, TRUE)
    KELVOR_STAND_IN_SETTING(IsPinchZoomEnabled, TRUE)
#undef KELVOR_STAND_IN_SETTING

    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override
    {
        // Whatever the host tries to put, the user agent always reads as this fixed text, passed
        // out through copy_out.
        return copy_out(L"Kelvor stand-in", value);
    }
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR) override
    {
        // Setting the user agent answers E_NOTIMPL and records nothing, so a host that checks this
        // result sees a failure.
        return E_NOTIMPL;
    }
};

}
