/*
 * Implements the view's two sides: the COM methods the host calls, and the drivers the test calls
 * to act as the page. The host-facing methods record the call and, for many, refuse once gone. The
 * drivers build event args, raise them to the host's handlers and record what the handlers
 * decided. Navigate and Reload post the load to the UI queue while holding a reference to the
 * view; load raises NavigationStarting and, unless a handler cancels, sets the source and raises
 * ContentLoading. Each driver that makes args hands them to done_with when it is finished.
 */
#include "stand_in_view.h"

#include "event_args.h"
#include "failure_plan.h"
#include "resource_objects.h"
#include "ui_queue.h"
#include "util/base64.h"

#include <span>

namespace kelvor::stand_in {

namespace {

// What kind of request a page would make for `uri`, by its ending.
COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of(const std::wstring& uri)
{
    auto ends_with = [&uri](std::wstring_view tail) {
        // The size check keeps a uri shorter than the tail, such as "a" against ".js", from
        // producing an out-of-range offset.
        return uri.size() >= tail.size() && uri.compare(uri.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (ends_with(L".js"))
        return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT;
    if (ends_with(L".css"))
        return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET;
    if (ends_with(L".png"))
        return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE;
    // Anything else counts as a document, including a query after the ending such as "x.js?v=1".
    return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
}

// Whether `uri` matches a filter, which is an address that may end in "*" (any rest).
bool matches(const std::wstring& filter, const std::wstring& uri)
{
    if (!filter.empty() && filter.back() == L'*')
        return uri.compare(0, filter.size() - 1, filter, 0, filter.size() - 1) == 0;
    // Without a trailing star, the match is exact.
    return filter == uri;
}

// Gives back the reference the stand-in held while the handlers ran; a handler that kept one is a leak.
template <typename T> void done_with(T* args)
{
    if (args->references() != 1)
        record(std::string(args->name()) + " kept", { { "references", args->references() - 1 } });
    args->Release();
}

}

StandInView::StandInView()
    : Object("WebView", { &IID_ICoreWebView2 })
    , m_settings(new Settings())
{
}

HRESULT StandInView::refuse(const char* step)
{
    return refusal(m_gone, "WebView", step);
}

void StandInView::request_resource(const std::wstring& uri)
{
    const auto context = context_of(uri);
    bool filtered = false;
    // A match needs the address to match and the filter's context to be either ALL or the uri's
    // own context; once one filter matches, the rest are short-circuited.
    for (const auto& [filter, filter_context] : m_filters)
        filtered = filtered
            || (matches(filter, uri)
                && (filter_context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter_context == context));
    // A uri that matches no filter raises no event but is still recorded.
    if (!filtered) {
        record("resource", { { "uri", utf8(uri.c_str()) }, { "filtered", false } });
        return;
    }
    auto* args = new ResourceArgs(uri, context);
    m_resource.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args));
    nlohmann::json answer { { "uri", utf8(uri.c_str()) }, { "filtered", true } };
    // A handler may have set a response; without one, only the uri and the filtered flag are
    // recorded.
    if (const Response* response = args->response()) {
        const auto& body = response->body();
        answer["status"] = response->status();
        answer["reason"] = utf8(response->reason().c_str());
        answer["headers"] = utf8(response->headers().c_str());
        // The body is base64-encoded so binary content fits in the JSON record.
        answer["body"] = base64_encode(std::as_bytes(std::span(body.data(), body.size())));
    }
    record("resource", std::move(answer));
    done_with(args);
}

bool StandInView::start_navigation(const std::wstring& uri, bool frame)
{
    // Every navigation, frame or top-level, takes the next id; the first is 1 because m_navigation
    // starts at 0.
    auto* args = new NavigationArgs(uri, ++m_navigation);
    auto* raised = static_cast<ICoreWebView2NavigationStartingEventArgs*>(args);
    // Frame navigations go to FrameNavigationStarting handlers and top-level ones to
    // NavigationStarting handlers, with the same args type for both.
    if (frame)
        m_frame_navigation.raise(static_cast<ICoreWebView2*>(this), raised);
    else
        m_navigation_starting.raise(static_cast<ICoreWebView2*>(this), raised);
    // cancelled() is read before done_with releases the args.
    const bool allowed = !args->cancelled();
    record(frame ? "frame navigation" : "navigation", { { "uri", utf8(uri.c_str()) }, { "allowed", allowed } });
    done_with(args);
    return allowed;
}

void StandInView::load(const std::wstring& uri)
{
    // A gone view loads and records nothing; a cancelled navigation leaves m_source as it was.
    if (m_gone || !start_navigation(uri, false))
        return;
    m_source = uri;
    // ContentLoading carries the same id as the navigation that started it, because
    // start_navigation has just incremented m_navigation.
    auto* loading = new ContentLoadingArgs(m_navigation);
    m_content_loading.raise(
        static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2ContentLoadingEventArgs*>(loading));
    done_with(loading);
    record("page loaded", { { "uri", utf8(uri.c_str()) } });
}

void StandInView::navigate(const std::wstring& uri)
{
    load(uri);
}

void StandInView::navigate_frame(const std::wstring& uri)
{
    // A frame navigation only raises and records; it neither loads anything nor changes the
    // source.
    start_navigation(uri, true);
}

void StandInView::post_message(const std::string& text, bool is_string)
{
    // The current source goes into the args along with the text converted by wide and the
    // is_string flag.
    auto* args = new MessageArgs(m_source, wide(text), is_string);
    m_message.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
    done_with(args);
}

void StandInView::request_new_window(const std::wstring& uri)
{
    auto* args = new NewWindowArgs(uri);
    m_new_window.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args));
    record("new window", { { "uri", utf8(uri.c_str()) }, { "opens", args->window_opens() } });
    done_with(args);
}

void StandInView::fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
{
    // The handlers are told the process failed, but this does not mark the view gone.
    auto* args = new ProcessFailedArgs(kind);
    m_process_failed.raise(static_cast<ICoreWebView2*>(this), static_cast<ICoreWebView2ProcessFailedEventArgs*>(args));
    done_with(args);
}

HRESULT StandInView::get_Settings(ICoreWebView2Settings** settings)
{
    if (HRESULT refused = refuse("settings"); FAILED(refused))
        return refused;
    return hand_out<ICoreWebView2Settings>(m_settings.get(), settings);
}

HRESULT StandInView::get_Source(LPWSTR* uri)
{
    return copy_out(m_source, uri);
}

HRESULT StandInView::Navigate(LPCWSTR uri)
{
    if (HRESULT refused = refuse("Navigate"); FAILED(refused))
        return refused;
    // A null uri becomes an empty target rather than failing the call.
    std::wstring target = uri != nullptr ? uri : L"";
    record("WebView.Navigate", { { "uri", utf8(target.c_str()) } });
    // The posted task holds its own reference, so the view outlives a host that releases it before
    // the queue runs.
    ComPtr<StandInView> self = ComPtr<StandInView>::share(this);
    post_to_ui([self, target] { self->load(target); });
    return S_OK;
}

HRESULT StandInView::NavigateToString(LPCWSTR html)
{
    // Not refused and changes no state: the HTML is only recorded.
    record("WebView.NavigateToString", { { "html", utf8(html) } });
    return S_OK;
}

HRESULT StandInView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler)
{
    if (HRESULT refused = refuse("bridge"); FAILED(refused))
        return refused;
    record("WebView.AddScriptToExecuteOnDocumentCreated", { { "script", utf8(script) } });
    if (handler == nullptr)
        return S_OK;
    // The handler is kept alive until the posted completion runs. A planned failure of
    // "bridge-completion" hands the handler that error and a null id.
    handler->AddRef();
    post_to_ui([handler] {
        const HRESULT result = planned_failure("bridge-completion");
        handler->Invoke(result, SUCCEEDED(result) ? L"stand-in-script" : nullptr);
        handler->Release();
    });
    return S_OK;
}

HRESULT StandInView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler)
{
    if (HRESULT refused = refuse("ExecuteScript"); FAILED(refused))
        return refused;
    record("WebView.ExecuteScript", { { "script", utf8(script) } });
    if (handler == nullptr)
        return S_OK;
    handler->AddRef();
    post_to_ui([handler] {
        // Every script completes successfully with the JSON text null, whatever it was.
        handler->Invoke(S_OK, L"null");
        handler->Release();
    });
    return S_OK;
}

HRESULT StandInView::Reload()
{
    if (HRESULT refused = refuse("Reload"); FAILED(refused))
        return refused;
    record("WebView.Reload");
    ComPtr<StandInView> self = ComPtr<StandInView>::share(this);
    // The source is captured when Reload is called, so a navigation that lands before the task
    // runs does not change what is reloaded.
    post_to_ui([self, target = m_source] { self->load(target); });
    return S_OK;
}

HRESULT StandInView::PostWebMessageAsJson(LPCWSTR json)
{
    record("WebView.PostWebMessageAsJson", { { "json", utf8(json) } });
    return S_OK;
}

HRESULT StandInView::PostWebMessageAsString(LPCWSTR text)
{
    record("WebView.PostWebMessageAsString", { { "text", utf8(text) } });
    return S_OK;
}

HRESULT StandInView::AddHostObjectToScript(LPCWSTR name, VARIANT*)
{
    // The name is recorded even though the call then answers E_NOTIMPL.
    record("WebView.AddHostObjectToScript", { { "name", utf8(name) } });
    return E_NOTIMPL;
}

HRESULT StandInView::OpenDevToolsWindow()
{
    record("WebView.OpenDevToolsWindow");
    return S_OK;
}

HRESULT StandInView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
{
    if (HRESULT refused = refuse("filter"); FAILED(refused))
        return refused;
    record("WebView.AddWebResourceRequestedFilter", { { "uri", utf8(uri) }, { "context", static_cast<int>(context) } });
    // A null uri is stored as an empty filter, which matches only an empty uri; duplicates are
    // kept.
    m_filters.emplace_back(uri != nullptr ? uri : L"", context);
    return S_OK;
}

HRESULT StandInView::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
{
    record(
        "WebView.RemoveWebResourceRequestedFilter", { { "uri", utf8(uri) }, { "context", static_cast<int>(context) } });
    return S_OK;
}

}
