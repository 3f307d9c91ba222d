#pragma once

#include "util/result.h"

#include <WebView2.h>

#include <filesystem>
#include <string>

namespace kelvor::win32 {

// The WebView2 loader (WebView2Loader.dll), loaded from a folder at run time: the program ships it beside
// itself rather than linking it, so that a computer without it gets a message instead of a start that fails
// before any code of ours runs. Move-only; frees the library when destroyed.
class WebViewLoader {
public:
    using VersionFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);
    using CreateFunction = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR data_folder,
        ICoreWebView2EnvironmentOptions* options, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);

    // Loads the loader from `folder`; the error names what is missing and where to get it.
    [[nodiscard]] static Result<WebViewLoader> load(const std::filesystem::path& folder);
    WebViewLoader(WebViewLoader&& other) noexcept;
    WebViewLoader& operator=(WebViewLoader&& other) noexcept;
    WebViewLoader(const WebViewLoader&) = delete;
    WebViewLoader& operator=(const WebViewLoader&) = delete;
    ~WebViewLoader();

    // The version of the WebView2 runtime that the loader finds on this computer; the error says that the
    // runtime is missing and where to get it.
    [[nodiscard]] Result<std::wstring> runtime_version() const;
    CreateFunction create_environment() const { return m_create; }
    // Keeps the library loaded until the process ends, whatever becomes of this object. Once it has made an
    // environment, its code may still be on the stack when the last object of that environment goes, so no
    // moment is safe to free it.
    void keep_loaded() { m_library = nullptr; }

private:
    WebViewLoader() = default;

    HMODULE m_library { nullptr };
    VersionFunction m_version { nullptr };
    CreateFunction m_create { nullptr };
};

// Whether a web view can be made with the loader in `folder`: the loader is there and finds a runtime. The
// error names what is missing and where to get it.
[[nodiscard]] Result<void> check_web_view_available_in(const std::filesystem::path& folder);

}
