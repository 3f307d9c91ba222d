#pragma once

#include "com_object.h"
#include "event_list.h"
#include "stand_in_controller.h"

#include <WebView2.h>

#include <string>

namespace kelvor::stand_in {

// The runtime's environment: makes controllers (the latest is the one the test acts on) and responses.
class StandInEnvironment final : public Object<ICoreWebView2Environment> {
public:
    explicit StandInEnvironment(std::wstring version);

    // The browser process has ended: the environment and everything it made are gone.
    void set_gone();

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
        ICoreWebView2WebResourceResponse** response) override;
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override
    {
        return copy_out(m_version, version);
    }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
        ICoreWebView2NewBrowserVersionAvailableEventHandler* handler, EventRegistrationToken* token) override
    {
        return m_new_version.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) override
    {
        return m_new_version.remove(token);
    }

private:
    std::wstring m_version;
    bool m_gone { false };
    EventList<ICoreWebView2NewBrowserVersionAvailableEventHandler> m_new_version { "NewBrowserVersionAvailable" };
};

// The controller the test acts on: the one made last, while the process lives; null before the first.
StandInController* current_controller();
StandInEnvironment* current_environment();
void set_current_environment(StandInEnvironment* environment);

}
