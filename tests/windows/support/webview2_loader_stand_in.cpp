// A stand-in for the WebView2 loader (WebView2Loader.dll) on a computer without the WebView2 runtime, as Wine
// is: it exports the loader's two functions that the program calls. The version function answers as the
// variable KELVOR_STAND_IN_RUNTIME says: unset, with the failure of a loader that finds no runtime; "none",
// with success and no version, as older loaders answer then; anything else, with that text as the version.
// Making an environment always fails, as it does without a runtime.
#include <windows.h>

#include <cwchar>

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version)
{
    *version = nullptr;
    wchar_t answer[256];
    const DWORD length = ::GetEnvironmentVariableW(L"KELVOR_STAND_IN_RUNTIME", answer, 256);
    if (length == 0 || length >= 256)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (std::wcscmp(answer, L"none") == 0)
        return S_OK;
    *version = static_cast<LPWSTR>(::CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
    if (*version == nullptr)
        return E_OUTOFMEMORY;
    std::wmemcpy(*version, answer, length + 1);
    return S_OK;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR, void*, void*)
{
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}
}
