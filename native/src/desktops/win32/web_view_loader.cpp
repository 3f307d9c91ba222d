#include "desktops/win32/web_view_loader.h"

#include "desktops/win32/hresult_text.h"
#include "platform/system_error.h"
#include "platform/windows/wide_text.h"

#include <utility>

namespace kelvor::win32 {

namespace {

constexpr wchar_t loader_name[] = L"WebView2Loader.dll";
// The loader is missing where kelvor.exe runs alone: taken out of the zip by itself, or started from inside the
// zip in Explorer, which unpacks only the program. The user's way out is the whole zip, not a developer's kit.
constexpr char whole_zip[] = "Kelvor's zip holds it beside kelvor.exe: unpack the whole zip into a folder, then "
                             "start kelvor.exe from the unpacked folder.";
constexpr char runtime_source[] = "https://developer.microsoft.com/microsoft-edge/webview2/";

std::string missing_loader(const std::filesystem::path& folder, const std::string& why)
{
    return "The WebView2 loader is missing: Kelvor needs WebView2Loader.dll in its own folder ("
        + platform::to_utf8(folder.native()) + "), and it could not be loaded: " + why + ". " + whole_zip;
}

std::string unusable_loader(const std::filesystem::path& file, const char* function)
{
    return "The WebView2 loader " + platform::to_utf8(file.native()) + " is not usable: it lacks " + function + ". "
        + whole_zip;
}

std::string missing_runtime(const std::string& why)
{
    return "The Microsoft Edge WebView2 Runtime is missing: Kelvor shows its window with it, and the loader "
           "found none ("
        + why + "). Install the Evergreen WebView2 Runtime from " + runtime_source + ", then start Kelvor again.";
}

template <typename Function> Function export_of(HMODULE library, const char* name)
{
    // GetProcAddress answers a generic function pointer; the loader's functions have these signatures.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

}

Result<WebViewLoader> WebViewLoader::load(const std::filesystem::path& folder)
{
    // 1. The file itself, by its full path: a loader elsewhere on the search path is not the one shipped
    //    with the program.
    const auto file = folder / loader_name;
    WebViewLoader loader;
    loader.m_library = ::LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (loader.m_library == nullptr)
        return fail(missing_loader(folder, platform::last_system_error_text()));
    // 2. The two functions the program calls.
    loader.m_version = export_of<VersionFunction>(loader.m_library, "GetAvailableCoreWebView2BrowserVersionString");
    if (loader.m_version == nullptr)
        return fail(unusable_loader(file, "GetAvailableCoreWebView2BrowserVersionString"));
    loader.m_create = export_of<CreateFunction>(loader.m_library, "CreateCoreWebView2EnvironmentWithOptions");
    if (loader.m_create == nullptr)
        return fail(unusable_loader(file, "CreateCoreWebView2EnvironmentWithOptions"));
    return loader;
}

WebViewLoader::WebViewLoader(WebViewLoader&& other) noexcept
    : m_library(std::exchange(other.m_library, nullptr))
    , m_version(std::exchange(other.m_version, nullptr))
    , m_create(std::exchange(other.m_create, nullptr))
{
}

WebViewLoader& WebViewLoader::operator=(WebViewLoader&& other) noexcept
{
    std::swap(m_library, other.m_library);
    std::swap(m_version, other.m_version);
    std::swap(m_create, other.m_create);
    return *this;
}

WebViewLoader::~WebViewLoader()
{
    if (m_library != nullptr)
        ::FreeLibrary(m_library);
}

Result<std::wstring> WebViewLoader::runtime_version() const
{
    // Loaders answer a missing runtime either with a failure or with success and no version.
    LPWSTR version = nullptr;
    const HRESULT result = m_version(nullptr, &version);
    if (FAILED(result))
        return fail(missing_runtime(hresult_text(result)));
    if (version == nullptr)
        return fail(missing_runtime("no version"));
    std::wstring text(version);
    ::CoTaskMemFree(version);
    return text;
}

Result<void> check_web_view_available_in(const std::filesystem::path& folder)
{
    TRY_ASSIGN(loader, WebViewLoader::load(folder));
    TRY(loader.runtime_version());
    return {};
}

}
