#pragma once

#include "com_object.h"
#include "event_list.h"
#include "settings.h"

#include <WebView2.h>

#include <string>
#include <utility>
#include <vector>

namespace kelvor::stand_in {

// The web view: records the host's calls and acts as the page when the test says so. Once its controller
// is closed or its browser has gone, every call answers "invalid state", as the runtime's do, and the
// record names the call as a fault.
class StandInView final : public Object<ICoreWebView2> {
public:
    // Creates the view's own settings object, held in m_settings for the view's whole life.
    StandInView();

    // What the page does, as the test drives it.
    void request_resource(const std::wstring& uri);
    // A navigation the page starts: the load follows unless a handler cancels it.
    void navigate(const std::wstring& uri);
    // A sub-frame navigation: only FrameNavigationStarting handlers see it, and nothing loads.
    void navigate_frame(const std::wstring& uri);
    // A message from the page to the host; the current source and is_string are passed to the
    // message args as given.
    void post_message(const std::string& text, bool is_string);
    // Asks the host's handlers about a new window for `uri` and records whether they let it open.
    void request_new_window(const std::wstring& uri);
    // Reports a failed browser process of `kind` to the handlers without marking the view gone.
    void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    // There is no way back: m_gone is set here and never cleared.
    void set_gone() { m_gone = true; }

    // Refused once gone; otherwise the host gets the view's single settings object.
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    // Not refused, so the source can still be read after the view is gone.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    // Records at once but loads later on the UI queue, so the navigation handlers run after
    // Navigate has returned.
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
    KELVOR_STAND_IN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, m_navigation_starting)
    KELVOR_STAND_IN_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, m_content_loading)
    KELVOR_STAND_IN_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler, m_source_changed)
    KELVOR_STAND_IN_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler, m_history_changed)
    KELVOR_STAND_IN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, m_navigation_completed)
    KELVOR_STAND_IN_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler, m_frame_navigation)
    KELVOR_STAND_IN_EVENT(
        FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, m_frame_navigation_completed)
    KELVOR_STAND_IN_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler, m_script_dialog)
    KELVOR_STAND_IN_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, m_permission)
    KELVOR_STAND_IN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, m_process_failed)
    KELVOR_STAND_IN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, m_message)
    KELVOR_STAND_IN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, m_new_window)
    KELVOR_STAND_IN_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler, m_title_changed)
    KELVOR_STAND_IN_EVENT(
        ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler, m_full_screen)
    KELVOR_STAND_IN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, m_resource)
    KELVOR_STAND_IN_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler, m_close_requested)
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    // Scripts are never stored, so removing one always succeeds and records nothing.
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ExecuteScript(
        LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    // Capture, the DevTools protocol calls and host-object removal all answer E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE CapturePreview(
        COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*, ICoreWebView2CapturePreviewCompletedHandler*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
        LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override
    {
        return E_NOTIMPL;
    }
    // Reports this process's own id as the browser's process id.
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override
    {
        return answer<UINT32>(::GetCurrentProcessId(), value);
    }
    // History is always empty: both directions answer FALSE, and GoBack and GoForward do nothing.
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override { return answer<BOOL>(FALSE, value); }
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override { return answer<BOOL>(FALSE, value); }
    HRESULT STDMETHODCALLTYPE GoBack() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GoForward() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(
        LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
    // The title is this fixed text whatever page is loaded.
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override { return copy_out(L"Kelvor", title); }
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT*) override;
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override { return answer<BOOL>(FALSE, value); }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;

private:
    // The failure a call answers: "invalid state" once the view is gone, the planned failure of `step`, else
    // S_OK.
    HRESULT refuse(const char* step);
    // Raises the starting event to the list chosen by `frame` and returns whether no handler
    // cancelled; the id advances either way.
    bool start_navigation(const std::wstring& uri, bool frame);
    // Shared by navigate, Navigate and Reload; it is the only place m_source changes.
    void load(const std::wstring& uri);

    bool m_gone { false };
    ComPtr<Settings> m_settings;
    // Starts as about:blank and changes only when a top-level navigation is allowed.
    std::wstring m_source { L"about:blank" };
    // The last navigation id handed out; 0 means none yet.
    UINT64 m_navigation { 0 };
    // Filters in the order they were added, duplicates kept: an address that may end in "*",
    // paired with a context.
    std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> m_filters;
    EventList<ICoreWebView2NavigationStartingEventHandler> m_navigation_starting { "NavigationStarting" };
    EventList<ICoreWebView2ContentLoadingEventHandler> m_content_loading { "ContentLoading" };
    EventList<ICoreWebView2SourceChangedEventHandler> m_source_changed { "SourceChanged" };
    EventList<ICoreWebView2HistoryChangedEventHandler> m_history_changed { "HistoryChanged" };
    EventList<ICoreWebView2NavigationCompletedEventHandler> m_navigation_completed { "NavigationCompleted" };
    // Uses the same handler type as top-level navigation but a separate list, so each handler sees
    // only its own kind.
    EventList<ICoreWebView2NavigationStartingEventHandler> m_frame_navigation { "FrameNavigationStarting" };
    EventList<ICoreWebView2NavigationCompletedEventHandler> m_frame_navigation_completed { "FrameNavigationCompleted" };
    EventList<ICoreWebView2ScriptDialogOpeningEventHandler> m_script_dialog { "ScriptDialogOpening" };
    EventList<ICoreWebView2PermissionRequestedEventHandler> m_permission { "PermissionRequested" };
    EventList<ICoreWebView2ProcessFailedEventHandler> m_process_failed { "ProcessFailed" };
    EventList<ICoreWebView2WebMessageReceivedEventHandler> m_message { "WebMessageReceived" };
    EventList<ICoreWebView2NewWindowRequestedEventHandler> m_new_window { "NewWindowRequested" };
    EventList<ICoreWebView2DocumentTitleChangedEventHandler> m_title_changed { "DocumentTitleChanged" };
    EventList<ICoreWebView2ContainsFullScreenElementChangedEventHandler> m_full_screen {
        "ContainsFullScreenElementChanged"
    };
    EventList<ICoreWebView2WebResourceRequestedEventHandler> m_resource { "WebResourceRequested" };
    EventList<ICoreWebView2WindowCloseRequestedEventHandler> m_close_requested { "WindowCloseRequested" };
};

}
