// The loader's two functions, as WebView2Loader.dll exports them: the runtime's version, and an environment.
#include "commands.h"
#include "control_channel.h"
#include "failure_plan.h"
#include "record.h"
#include "stand_in_environment.h"
#include "text.h"
#include "ui_queue.h"

#include <windows.h>

#include <objbase.h>

#include <WebView2.h>

namespace kelvor::stand_in {

namespace {

// A non-empty KELVOR_STAND_IN_VERSION replaces the default. Both exports use this one function, so
// the version query and each environment report the same string.
std::wstring runtime_version()
{
    std::wstring version = environment_variable(L"KELVOR_STAND_IN_VERSION");
    return version.empty() ? L"130.0.2849.80" : version;
}

// Commands run on the UI thread, each line in a turn of its own.
void listen_to_the_test()
{
    // The function-local static runs the lambda once, on whichever export is called first, however
    // many calls follow. Lines are posted to the UI queue rather than run on the channel's reader
    // thread.
    static const bool listening = [] {
        set_command_handler([](std::string line) { post_to_ui([line = std::move(line)] { run_command_line(line); }); });
        return true;
    }();
    (void)listening;
}

std::string apartment()
{
    APTTYPE type {};
    APTTYPEQUALIFIER qualifier {};
    // A thread that has not initialised COM fails CoGetApartmentType and is recorded as "none".
    if (FAILED(::CoGetApartmentType(&type, &qualifier)))
        return "none";
    return type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "STA" : "other";
}

nlohmann::json custom_schemes(ICoreWebView2EnvironmentOptions* options)
{
    nlohmann::json schemes = nlohmann::json::array();
    ICoreWebView2EnvironmentOptions4* with_schemes = nullptr;
    // No options, or options without the fourth interface, give an empty array.
    if (options == nullptr
        || FAILED(
            options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4, reinterpret_cast<void**>(&with_schemes))))
        return schemes;
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
    if (SUCCEEDED(with_schemes->GetCustomSchemeRegistrations(&count, &registrations))) {
        for (UINT32 index = 0; index < count; ++index) {
            LPWSTR name = nullptr;
            BOOL secure = FALSE;
            BOOL authority = FALSE;
            registrations[index]->get_SchemeName(&name);
            registrations[index]->get_TreatAsSecure(&secure);
            registrations[index]->get_HasAuthorityComponent(&authority);
            schemes.push_back(
                { { "name", utf8(name) }, { "secure", secure != FALSE }, { "authority", authority != FALSE } });
            ::CoTaskMemFree(name);
            // Each name and each registration is freed once it has been read, and the array after
            // the loop. All three were handed out by GetCustomSchemeRegistrations.
            registrations[index]->Release();
        }
        ::CoTaskMemFree(registrations);
    }
    with_schemes->Release();
    return schemes;
}

std::string target_version(ICoreWebView2EnvironmentOptions* options)
{
    LPWSTR text = nullptr;
    // No options, or a failed getter, give an empty target version.
    if (options == nullptr || FAILED(options->get_TargetCompatibleBrowserVersion(&text)))
        return {};
    std::string version = utf8(text);
    ::CoTaskMemFree(text);
    return version;
}

}

}

using namespace kelvor::stand_in;

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version)
{
    // Even the version query starts listening, so ping and exit work before any environment
    // exists.
    listen_to_the_test();
    record("GetAvailableCoreWebView2BrowserVersionString", { { "browser_folder", browser_folder != nullptr } });
    if (HRESULT refused = planned_failure("version"); FAILED(refused))
        return refused;
    return copy_out(runtime_version(), version);
}

__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR data_folder,
        ICoreWebView2EnvironmentOptions* options, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)
{
    // made counts every call in the process, failed ones included. The first call is planned as
    // "environment" and every later one as "environment-again".
    static int made = 0;
    listen_to_the_test();
    // The calling thread becomes the UI thread for records, and the queue is started before the
    // completion is posted to it.
    set_ui_thread();
    start_ui_queue();
    record("CreateCoreWebView2EnvironmentWithOptions",
        { { "browser_folder", browser_folder != nullptr }, { "data_folder", utf8(data_folder) },
            { "apartment", apartment() }, { "target_version", target_version(options) },
            { "schemes", custom_schemes(options) } });
    if (HRESULT refused = planned_failure(made++ == 0 ? "environment" : "environment-again"); FAILED(refused))
        return refused;
    // The planned failure is checked first, so it wins over E_POINTER when the handler is also
    // null.
    if (handler == nullptr)
        return E_POINTER;
    // The handler is held until the posted completion has run, and released there.
    handler->AddRef();
    post_to_ui([handler] {
        // The completion runs on a later turn of the UI thread, never inside this call.
        const HRESULT result = planned_failure("environment-completion");
        if (FAILED(result)) {
            handler->Invoke(result, nullptr);
        } else {
            ComPtr<StandInEnvironment> environment(new StandInEnvironment(runtime_version()));
            // The environment is made current before the host hears of it, so commands run from
            // the handler already find it.
            set_current_environment(environment.get());
            handler->Invoke(S_OK, environment.get());
        }
        handler->Release();
    });
    return S_OK;
}
}
