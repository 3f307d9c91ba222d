/*
 * Builds Response by copying the host's stream into m_body once. Each time Content is asked for, a
 * fresh memory stream over that copy is handed out.
 */
#include "resource_objects.h"

#include <shlwapi.h>

namespace kelvor::stand_in {

Response::Response(IStream* content, int status, std::wstring reason, std::wstring headers)
    : Object("Response", { &IID_ICoreWebView2WebResourceResponse })
    , m_status(status)
    , m_reason(std::move(reason))
    , m_headers(std::move(headers))
{
    if (content == nullptr)
        return;
    LARGE_INTEGER start {};
    // Reading starts from the stream's beginning, so a stream the host left at its end still gives
    // its whole content.
    content->Seek(start, STREAM_SEEK_SET, nullptr);
    char buffer[65536];
    ULONG count = 0;
    while (SUCCEEDED(content->Read(buffer, sizeof buffer, &count)) && count > 0)
        m_body.append(buffer, count);
}

HRESULT Response::get_Content(IStream** content)
{
    return answer(
        ::SHCreateMemStream(reinterpret_cast<const BYTE*>(m_body.data()), static_cast<UINT>(m_body.size())), content);
}

}
