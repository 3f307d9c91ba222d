#include "shell/win32/web_view.h"

#include "platform/executable_path.h"
#include "platform/windows/wide_text.h"
#include "shell/own_address.h"
#include "shell/win32/com_handler.h"
#include "shell/win32/environment_options.h"
#include "shell/win32/hresult_text.h"
#include "shell/win32/web_resource_answer.h"
#include "shell/win32/web_view_loader.h"

#include <WebView2.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kelvor::win32 {

namespace {

using platform::to_utf8;
using platform::to_wide;

// A text that a WebView2 call hands over, in UTF-8; the call's buffer is freed.
std::string take_text(LPWSTR text)
{
    std::string utf8 = text != nullptr ? to_utf8(text) : std::string();
    ::CoTaskMemFree(text);
    return utf8;
}

Result<void> check(HRESULT result, const char* what)
{
    if (FAILED(result))
        return fail(std::string(what) + ": " + hresult_text(result));
    return {};
}

// The folder of the web view's own data (cache, storage): under the user's local application-data folder,
// since the program's own folder may not be writable and a cache has no business roaming.
Result<std::filesystem::path> web_view_data_folder(const std::string& identifier)
{
    PWSTR folder = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder);
    if (FAILED(result)) {
        ::CoTaskMemFree(folder);
        return fail("finding the local application-data folder: " + hresult_text(result));
    }
    std::filesystem::path path(folder);
    ::CoTaskMemFree(folder);
    return path / to_wide(identifier) / L"WebView2";
}

// The version part of a runtime's version text, which may end in a channel's name ("120.0.2210.91 beta").
std::wstring version_part(const std::wstring& version)
{
    return version.substr(0, version.find(L' '));
}

std::wstring scheme_of(std::string_view origin)
{
    return to_wide(origin.substr(0, origin.find(':')));
}

class WebView2Host final : public WebView {
public:
    WebView2Host(WebViewSetup setup, WebViewOwner& owner, ComPtr<ICoreWebView2Environment> environment,
        ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> view)
        : m_setup(std::move(setup))
        , m_owner(owner)
        , m_environment(std::move(environment))
        , m_controller(std::move(controller))
        , m_view(std::move(view))
    {
    }
    ~WebView2Host() override
    {
        for (const auto& unsubscribe : m_unsubscribe)
            unsubscribe();
        m_controller->Close();
    }
    WebView2Host(const WebView2Host&) = delete;
    WebView2Host& operator=(const WebView2Host&) = delete;

    // Everything before the first page: settings, the page's guards, the program's files, the place in the
    // parent window.
    [[nodiscard]] Result<void> prepare();
    // Shows the start page; the bridge script must be in place first.
    void navigate_to_start() { m_view->Navigate(to_wide(m_setup.start_address).c_str()); }

    void set_bounds(const RECT& bounds) override { m_controller->put_Bounds(bounds); }
    void focus() override { m_controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }
    std::string page_address() const override
    {
        LPWSTR address = nullptr;
        if (FAILED(m_view->get_Source(&address)))
            return {};
        return take_text(address);
    }
    std::uint64_t page_generation() const override { return m_page_generation; }
    void run_script(const std::string& script) override { m_view->ExecuteScript(to_wide(script).c_str(), nullptr); }

private:
    template <typename Handler, typename Body>
    Result<void> subscribe(HRESULT (STDMETHODCALLTYPE ICoreWebView2::*add)(Handler*, EventRegistrationToken*),
        HRESULT (STDMETHODCALLTYPE ICoreWebView2::*remove)(EventRegistrationToken), REFIID iid, Body body,
        const char* what);

    HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
    HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
    HRESULT on_web_resource(ICoreWebView2WebResourceRequestedEventArgs* args);

    WebViewSetup m_setup;
    WebViewOwner& m_owner;
    ComPtr<ICoreWebView2Environment> m_environment;
    ComPtr<ICoreWebView2Controller> m_controller;
    ComPtr<ICoreWebView2> m_view;
    std::vector<std::function<void()>> m_unsubscribe;
    std::uint64_t m_page_generation { 0 };
    static constexpr int max_reloads = 3;
    int m_reloads { 0 };
};

template <typename Handler, typename Body>
Result<void> WebView2Host::subscribe(HRESULT (STDMETHODCALLTYPE ICoreWebView2::*add)(Handler*, EventRegistrationToken*),
    HRESULT (STDMETHODCALLTYPE ICoreWebView2::*remove)(EventRegistrationToken), REFIID iid, Body body, const char* what)
{
    auto handler = make_handler<Handler>(iid, std::move(body));
    EventRegistrationToken token {};
    TRY(check((m_view.get()->*add)(handler.get(), &token), what));
    // The handlers call back into this object, so they go before it does.
    m_unsubscribe.push_back([view = m_view.get(), remove, token] { (view->*remove)(token); });
    return {};
}

Result<void> WebView2Host::prepare()
{
    // 1. No developer tools and no zoom keys: the window shows the editor and nothing else.
    ComPtr<ICoreWebView2Settings> settings;
    TRY(check(m_view->get_Settings(settings.put()), "reading the web view's settings"));
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);

    // 2. The page's guards: it shows only the program's own pages, in every frame, and opens no windows (web
    //    pages open through the opener, outside the program). A crashed page is loaded anew.
    auto navigation = [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return on_navigation_starting(args);
    };
    TRY(subscribe(&ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
        IID_ICoreWebView2NavigationStartingEventHandler, navigation, "watching the page's navigation"));
    TRY(subscribe(&ICoreWebView2::add_FrameNavigationStarting, &ICoreWebView2::remove_FrameNavigationStarting,
        IID_ICoreWebView2NavigationStartingEventHandler, navigation, "watching the frames' navigation"));
    TRY(subscribe(
        &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); },
        "refusing new windows"));
    TRY(subscribe(
        &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
        IID_ICoreWebView2ProcessFailedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) { return on_process_failed(args); },
        "watching the page's process"));
    TRY(subscribe(
        &ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
        IID_ICoreWebView2ContentLoadingEventHandler,
        [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
            ++m_page_generation;
            return S_OK;
        },
        "counting the pages"));

    // 3. The bridge's messages and the program's files.
    TRY(subscribe(
        &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return on_web_message(args); },
        "receiving the page's messages"));
    TRY(check(m_view->AddWebResourceRequestedFilter(
                  to_wide(m_setup.origin + "/*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
        "serving the program's files"));
    TRY(subscribe(
        &ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return on_web_resource(args); },
        "serving the program's files"));

    // 4. The parent's whole client area, until the window says otherwise.
    RECT bounds {};
    ::GetClientRect(m_setup.parent, &bounds);
    m_controller->put_Bounds(bounds);
    m_controller->put_IsVisible(TRUE);
    return {};
}

HRESULT WebView2Host::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args)
{
    LPWSTR address = nullptr;
    if (FAILED(args->get_Uri(&address)) || !is_own_address(take_text(address), m_setup.origin))
        args->put_Cancel(TRUE);
    return S_OK;
}

HRESULT WebView2Host::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args)
{
    // The page's process ended under it (a crash, or the system reclaiming memory): load the page anew rather
    // than leave a blank window, but give up on a page that keeps ending its process.
    COREWEBVIEW2_PROCESS_FAILED_KIND kind {};
    if (FAILED(args->get_ProcessFailedKind(&kind)) || kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
        return S_OK;
    if (m_reloads >= max_reloads)
        return S_OK;
    ++m_reloads;
    navigate_to_start();
    return S_OK;
}

HRESULT WebView2Host::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args)
{
    // The page's script posts one JSON text per call; anything else is no call of ours.
    LPWSTR text = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&text)))
        return S_OK;
    m_owner.page_message(take_text(text));
    return S_OK;
}

HRESULT WebView2Host::on_web_resource(ICoreWebView2WebResourceRequestedEventArgs* args)
{
    // 1. The request's address.
    ComPtr<ICoreWebView2WebResourceRequest> request;
    LPWSTR address = nullptr;
    if (FAILED(args->get_Request(request.put())) || FAILED(request->get_Uri(&address)))
        return S_OK;
    // 2. The answer, in the parts a response is made of.
    auto answer = web_resource_answer(*m_setup.config, m_setup.origin, take_text(address));
    ComPtr<IStream> body(
        ::SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size())));
    if (!body)
        return E_OUTOFMEMORY;
    ComPtr<ICoreWebView2WebResourceResponse> response;
    const HRESULT made = m_environment->CreateWebResourceResponse(
        body.get(), answer.status, to_wide(answer.reason).c_str(), to_wide(answer.headers).c_str(), response.put());
    if (FAILED(made))
        return made;
    return args->put_Response(response.get());
}

// What a web view's making carries from one step to the next; the steps are the completions of the runtime's
// calls, all on the main thread.
struct Making {
    WebViewSetup setup;
    WebViewOwner& owner;
    WebViewReady ready;
    ComPtr<ICoreWebView2Environment> environment;

    void finish(Result<std::unique_ptr<WebView>> view)
    {
        auto done = std::exchange(ready, nullptr);
        if (done)
            done(std::move(view));
    }
};

HRESULT on_controller_made(const std::shared_ptr<Making>& making, HRESULT error, ICoreWebView2Controller* made)
{
    // 1. The view in the window.
    if (FAILED(error) || made == nullptr) {
        making->finish(fail("the web view could not be made: " + hresult_text(FAILED(error) ? error : E_POINTER)));
        return S_OK;
    }
    auto controller = ComPtr<ICoreWebView2Controller>::share(made);
    ComPtr<ICoreWebView2> view;
    if (auto got = check(controller->get_CoreWebView2(view.put()), "reaching the web view"); !got) {
        controller->Close();
        making->finish(fail(got.error()));
        return S_OK;
    }
    auto host = std::make_shared<std::unique_ptr<WebView2Host>>(
        std::make_unique<WebView2Host>(making->setup, making->owner, making->environment, std::move(controller), view));
    if (auto prepared = (*host)->prepare(); !prepared) {
        making->finish(fail(prepared.error()));
        return S_OK;
    }
    // 2. The bridge before the first page, so that the page's own scripts find it.
    auto bridge_added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, [making, host](HRESULT added, LPCWSTR) {
            if (FAILED(added)) {
                making->finish(fail("the web view refused the page's bridge: " + hresult_text(added)));
                return S_OK;
            }
            (*host)->navigate_to_start();
            making->finish(std::unique_ptr<WebView>(std::move(*host)));
            return S_OK;
        });
    const HRESULT adding
        = view->AddScriptToExecuteOnDocumentCreated(to_wide(making->setup.user_script).c_str(), bridge_added.get());
    if (FAILED(adding))
        making->finish(fail("the web view refused the page's bridge: " + hresult_text(adding)));
    return S_OK;
}

HRESULT on_environment_made(const std::shared_ptr<Making>& making, HRESULT error, ICoreWebView2Environment* made)
{
    if (FAILED(error) || made == nullptr) {
        making->finish(
            fail("the WebView2 runtime could not start: " + hresult_text(FAILED(error) ? error : E_POINTER)));
        return S_OK;
    }
    making->environment = ComPtr<ICoreWebView2Environment>::share(made);
    auto controller_made = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [making](HRESULT result, ICoreWebView2Controller* controller) {
            return on_controller_made(making, result, controller);
        });
    const HRESULT creating = made->CreateCoreWebView2Controller(making->setup.parent, controller_made.get());
    if (FAILED(creating))
        making->finish(fail("the web view could not be made: " + hresult_text(creating)));
    return S_OK;
}

Result<void> start_making(const std::shared_ptr<Making>& making)
{
    // 1. The view runs in COM's single-threaded apartment of the main thread. The apartment is entered for
    //    the rest of the program's life, as the view lives as long as its window.
    if (::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) == RPC_E_CHANGED_MODE)
        return fail("the web view needs a single-threaded COM apartment, and the main thread has another");
    // 2. The loader beside the program, and the runtime that it finds: the environment asks for a runtime at
    //    least as new as that one.
    TRY_ASSIGN(program, platform::executable_path());
    TRY_ASSIGN(loader, WebViewLoader::load(program.parent_path()));
    TRY_ASSIGN(version, loader.runtime_version());
    TRY_ASSIGN(data_folder, web_view_data_folder(making->setup.config->identifier));
    loader.keep_loaded();
    auto create = loader.create_environment();
    // 3. The environment, with the program's scheme registered for its origin.
    auto options = make_environment_options(scheme_of(making->setup.origin), version_part(version));
    auto environment_made = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [making](HRESULT result, ICoreWebView2Environment* environment) {
            return on_environment_made(making, result, environment);
        });
    return check(create(nullptr, data_folder.c_str(), options.get(), environment_made.get()),
        "the WebView2 runtime could not start");
}

}

std::string web_view_channel()
{
    return "window.chrome.webview";
}

Result<void> check_web_view_available()
{
    TRY_ASSIGN(program, platform::executable_path());
    return check_web_view_available_in(program.parent_path());
}

void create_web_view(WebViewSetup setup, WebViewOwner& owner, WebViewReady ready)
{
    if (setup.config == nullptr)
        return ready(fail("a web view needs the program's configuration"));
    auto making = std::make_shared<Making>(Making { std::move(setup), owner, std::move(ready), {} });
    if (auto started = start_making(making); !started)
        making->finish(fail(started.error()));
}

}
