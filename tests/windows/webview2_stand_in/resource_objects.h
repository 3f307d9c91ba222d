/*
 * COM objects for the web-resource exchange. Request carries the URI a page asks for. ResourceArgs
 * wraps it for the host's handler and keeps the response the host puts. Response holds that
 * answer's status, reason, headers and body, and Deferral only records its completion. Getters
 * answer through answer, copy_out and hand_out; the setters that are not modelled answer
 * E_NOTIMPL.
 */
#pragma once

#include "com_object.h"

#include <WebView2.h>

#include <string>

namespace kelvor::stand_in {

class Deferral final : public Object<ICoreWebView2Deferral> {
public:
    Deferral()
        : Object("Deferral", { &IID_ICoreWebView2Deferral })
    {
    }
    HRESULT STDMETHODCALLTYPE Complete() override
    {
        // Every call is recorded, however many times the host completes.
        record("Deferral.Complete");
        return S_OK;
    }
};

// A response the host made; its content is read when it is made, as the runtime copies it.
class Response final : public Object<ICoreWebView2WebResourceResponse> {
public:
    Response(IStream* content, int status, std::wstring reason, std::wstring headers);

    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override { return answer(m_status, status); }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override
    {
        m_status = status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override { return copy_out(m_reason, reason); }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override
    {
        // A null reason becomes an empty one.
        m_reason = reason != nullptr ? reason : L"";
        return S_OK;
    }

    int status() const { return m_status; }
    const std::wstring& reason() const { return m_reason; }
    const std::wstring& headers() const { return m_headers; }
    const std::string& body() const { return m_body; }

private:
    // Status and reason can change after construction through their setters; headers and body are
    // fixed when the response is made.
    int m_status;
    std::wstring m_reason;
    std::wstring m_headers;
    std::string m_body;
};

class Request final : public Object<ICoreWebView2WebResourceRequest> {
public:
    explicit Request(std::wstring uri)
        : Object("Request", { &IID_ICoreWebView2WebResourceRequest })
        , m_uri(std::move(uri))
    {
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return copy_out(m_uri, uri); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    // Every request is a GET with no content: get_Content answers null.
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return copy_out(L"GET", method); }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override
    {
        return answer(static_cast<IStream*>(nullptr), content);
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }

private:
    std::wstring m_uri;
};

class ResourceArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
public:
    // Each ResourceArgs makes its own Request, which the host reaches through hand_out.
    ResourceArgs(std::wstring uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
        : Object("WebResourceRequestedEventArgs", { &IID_ICoreWebView2WebResourceRequestedEventArgs })
        , m_request(new Request(std::move(uri)))
        , m_context(context)
    {
    }
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override
    {
        return hand_out<ICoreWebView2WebResourceRequest>(m_request.get(), request);
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override
    {
        return hand_out<ICoreWebView2WebResourceResponse>(m_response.get(), response);
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override
    {
        // The host's response is held by a shared reference, and a later put replaces an earlier
        // one.
        m_response = ComPtr<ICoreWebView2WebResourceResponse>::share(response);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override
    {
        return answer<ICoreWebView2Deferral*>(new Deferral(), deferral);
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override
    {
        return answer(m_context, context);
    }

    // The host's answer, made by CreateWebResourceResponse of the stand-in's environment; null when none.
    Response* response() const { return static_cast<Response*>(m_response.get()); }

private:
    // m_request is made in the constructor and lives as long as the args. m_response stays empty
    // until the host puts one.
    ComPtr<Request> m_request;
    ComPtr<ICoreWebView2WebResourceResponse> m_response;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT m_context;
};

}
