#include "desktops/win32/web_view.h"

#include "config/own_address.h"
#include "desktops/win32/com_handler.h"
#include "desktops/win32/environment_options.h"
#include "desktops/win32/hresult_text.h"
#include "desktops/win32/reload_budget.h"
#include "desktops/win32/web_resource_answer.h"
#include "desktops/win32/web_view_loader.h"
#include "platform/executable_path.h"
#include "platform/windows/wide_text.h"

#include <WebView2.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <chrono>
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

// What the runtime makes for one view: its environment (a browser process), the view's place in the window,
// and the view.
struct ViewParts {
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> view;
};
using PartsMade = std::function<void(Result<ViewParts>)>;
void make_parts(const WebViewSetup& setup, PartsMade made);

// How often a failed page or browser is brought back: three times within a minute at most.
constexpr std::size_t most_reloads = 3;
constexpr auto reload_span = std::chrono::minutes(1);

class WebView2Host final : public WebView {
public:
    WebView2Host(WebViewSetup setup, WebViewOwner& owner)
        : m_setup(std::move(setup))
        , m_owner(owner)
        , m_visible(::IsWindowVisible(m_setup.parent) && !::IsIconic(m_setup.parent))
        , m_alive(std::make_shared<bool>(true))
    {
    }
    ~WebView2Host() override { drop_parts(); }
    WebView2Host(const WebView2Host&) = delete;
    WebView2Host& operator=(const WebView2Host&) = delete;

    // Takes the runtime's parts, prepares them and, once the page's bridge is in place, shows the start page;
    // `done` hears whether all that worked, on the main thread.
    void install(ViewParts parts, std::function<void(Result<void>)> done);

    void set_bounds(const RECT& bounds) override
    {
        if (m_parts.controller)
            m_parts.controller->put_Bounds(bounds);
    }
    void focus() override
    {
        if (m_parts.controller)
            m_parts.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
    void set_visible(bool visible) override
    {
        if (std::exchange(m_visible, visible) != visible && m_parts.controller)
            m_parts.controller->put_IsVisible(visible ? TRUE : FALSE);
    }
    void parent_moved() override
    {
        if (m_parts.controller)
            m_parts.controller->NotifyParentWindowPositionChanged();
    }
    std::string page_address() const override
    {
        LPWSTR address = nullptr;
        if (!m_parts.view || FAILED(m_parts.view->get_Source(&address)))
            return {};
        return take_text(address);
    }
    std::uint64_t page_generation() const override { return m_page_generation; }
    void run_script(const std::string& script) override
    {
        if (m_parts.view)
            m_parts.view->ExecuteScript(to_wide(script).c_str(), nullptr);
    }

private:
    template <typename Source, typename Handler, typename Body>
    Result<void> subscribe(Source* source, HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
        HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), REFIID iid, Body body, const char* what);
    // Everything before the first page: settings, the page's guards, the program's files, the place in the
    // parent window.
    [[nodiscard]] Result<void> prepare();
    [[nodiscard]] Result<void> settle_settings();
    void navigate_to_start() { m_parts.view->Navigate(to_wide(m_setup.start_address).c_str()); }
    // Lets go of the runtime's parts: the handlers first, as they call back into this object.
    void drop_parts();
    // Makes the view anew, in a new browser process, after the old one has gone.
    void remake();

    HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
    HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
    HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
    HRESULT on_web_resource(ICoreWebView2WebResourceRequestedEventArgs* args);
    HRESULT on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args);

    WebViewSetup m_setup;
    WebViewOwner& m_owner;
    ViewParts m_parts;
    std::vector<std::function<void()>> m_unsubscribe;
    bool m_visible;
    // Whether the runtime turns off the browser's own keys by itself; an older one leaves them to the host.
    bool m_browser_keys_off { false };
    std::uint64_t m_page_generation { 0 };
    ReloadBudget m_reloads { most_reloads, reload_span };
    // Tells a late completion whether this object is still there to take it.
    std::shared_ptr<bool> m_alive;
};

template <typename Source, typename Handler, typename Body>
Result<void> WebView2Host::subscribe(Source* source,
    HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
    HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), REFIID iid, Body body, const char* what)
{
    auto handler = make_handler<Handler>(iid, std::move(body));
    EventRegistrationToken token {};
    TRY(check((source->*add)(handler.get(), &token), what));
    m_unsubscribe.push_back(
        [source = ComPtr<Source>::share(source), remove, token] { (source.get()->*remove)(token); });
    return {};
}

void WebView2Host::drop_parts()
{
    for (const auto& unsubscribe : m_unsubscribe)
        unsubscribe();
    m_unsubscribe.clear();
    if (m_parts.controller)
        m_parts.controller->Close();
    m_parts = {};
}

Result<void> WebView2Host::settle_settings()
{
    // No developer tools, no zoom, no context menu of the browser's (Back, Reload, Save as, Print) and none
    // of its keys (reload, print, find): the window shows the editor and nothing else. Keys still reach the
    // page, which records shortcuts from them.
    ComPtr<ICoreWebView2Settings> settings;
    TRY(check(m_parts.view->get_Settings(settings.put()), "reading the web view's settings"));
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(FALSE);
    auto with_keys = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3);
    m_browser_keys_off = with_keys && SUCCEEDED(with_keys->put_AreBrowserAcceleratorKeysEnabled(FALSE));
    if (auto with_pinch = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5))
        with_pinch->put_IsPinchZoomEnabled(FALSE);
    // The page's own background until it paints, rather than white; a runtime without the setting keeps white.
    if (m_setup.background) {
        if (auto with_colour = m_parts.controller.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
            const auto& colour = *m_setup.background;
            with_colour->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR { 255, colour.red, colour.green, colour.blue });
        }
    }
    return {};
}

Result<void> WebView2Host::prepare()
{
    ICoreWebView2* view = m_parts.view.get();
    // 1. The settings; a runtime too old to turn off the browser's keys has the host take them.
    TRY(settle_settings());
    if (!m_browser_keys_off)
        TRY(subscribe(
            m_parts.controller.get(), &ICoreWebView2Controller::add_AcceleratorKeyPressed,
            &ICoreWebView2Controller::remove_AcceleratorKeyPressed, IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
            [this](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                return on_accelerator_key(args);
            },
            "taking the browser's keys"));

    // 2. The page's guards: it shows only the program's own pages, in every frame, and opens no windows (web
    //    pages open through the opener, outside the program). A failed page or browser is brought back.
    auto navigation = [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return on_navigation_starting(args);
    };
    TRY(subscribe(view, &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
        IID_ICoreWebView2NavigationStartingEventHandler, navigation, "watching the page's navigation"));
    TRY(subscribe(view, &ICoreWebView2::add_FrameNavigationStarting, &ICoreWebView2::remove_FrameNavigationStarting,
        IID_ICoreWebView2NavigationStartingEventHandler, navigation, "watching the frames' navigation"));
    TRY(subscribe(
        view, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); },
        "refusing new windows"));
    TRY(subscribe(
        view, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
        IID_ICoreWebView2ProcessFailedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) { return on_process_failed(args); },
        "watching the page's process"));
    TRY(subscribe(
        view, &ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
        IID_ICoreWebView2ContentLoadingEventHandler,
        [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
            ++m_page_generation;
            return S_OK;
        },
        "counting the pages"));

    // 3. The bridge's messages and the program's files.
    TRY(subscribe(
        view, &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return on_web_message(args); },
        "receiving the page's messages"));
    TRY(check(view->AddWebResourceRequestedFilter(
                  to_wide(m_setup.origin + "/*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
        "serving the program's files"));
    TRY(subscribe(
        view, &ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return on_web_resource(args); },
        "serving the program's files"));

    // 4. The parent's whole client area, shown as the window is.
    RECT bounds {};
    ::GetClientRect(m_setup.parent, &bounds);
    m_parts.controller->put_Bounds(bounds);
    m_parts.controller->put_IsVisible(m_visible ? TRUE : FALSE);
    return {};
}

void WebView2Host::install(ViewParts parts, std::function<void(Result<void>)> done)
{
    m_parts = std::move(parts);
    if (auto prepared = prepare(); !prepared) {
        drop_parts();
        return done(fail(prepared.error()));
    }
    // The bridge before the first page, so that the page's own scripts find it.
    std::weak_ptr<bool> alive = m_alive;
    auto bridge_added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
        [this, alive, done](HRESULT added, LPCWSTR) {
            if (alive.expired())
                return S_OK;
            if (FAILED(added)) {
                drop_parts();
                done(fail("the web view refused the page's bridge: " + hresult_text(added)));
                return S_OK;
            }
            navigate_to_start();
            done({});
            return S_OK;
        });
    const HRESULT adding
        = m_parts.view->AddScriptToExecuteOnDocumentCreated(to_wide(m_setup.user_script).c_str(), bridge_added.get());
    if (FAILED(adding)) {
        drop_parts();
        done(fail("the web view refused the page's bridge: " + hresult_text(adding)));
    }
}

void WebView2Host::remake()
{
    drop_parts();
    std::weak_ptr<bool> alive = m_alive;
    make_parts(m_setup, [this, alive](Result<ViewParts> parts) {
        if (alive.expired()) {
            if (parts)
                parts->controller->Close();
            return;
        }
        if (!parts)
            return m_owner.view_lost(parts.error());
        install(std::move(*parts), [this, alive](Result<void> installed) {
            if (!alive.expired() && !installed)
                m_owner.view_lost(installed.error());
        });
    });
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
    // The page's process ended or hangs (a crash, the system reclaiming memory, a script that never
    // returns): load the page anew rather than leave a blank or frozen window. When the browser itself has
    // gone, so has everything it made, the view included: the view is made anew. A view that keeps failing
    // at once is given up on: its page stays as it is, and a browser that keeps ending ends the program with
    // the reason.
    COREWEBVIEW2_PROCESS_FAILED_KIND kind {};
    if (FAILED(args->get_ProcessFailedKind(&kind)))
        return S_OK;
    const bool browser_gone = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    if (!browser_gone && kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED
        && kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE)
        return S_OK;
    if (!m_reloads.take(ReloadBudget::Clock::now())) {
        if (browser_gone) {
            drop_parts();
            m_owner.view_lost("the WebView2 runtime's browser process keeps ending");
        }
        return S_OK;
    }
    if (browser_gone)
        remake();
    else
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
    const HRESULT made = m_parts.environment->CreateWebResourceResponse(
        body.get(), answer.status, to_wide(answer.reason).c_str(), to_wide(answer.headers).c_str(), response.put());
    if (FAILED(made))
        return made;
    return args->put_Response(response.get());
}

HRESULT WebView2Host::on_accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args)
{
    // Only where the runtime cannot turn them off itself: the browser's reload, print and find keys are
    // taken here, so they neither act nor reach the page.
    COREWEBVIEW2_KEY_EVENT_KIND kind {};
    UINT key = 0;
    if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))
        || (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN))
        return S_OK;
    const bool control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool browser_key = key == VK_F5 || key == VK_F3 || (control && (key == 'R' || key == 'P' || key == 'F'));
    if (browser_key)
        args->put_Handled(TRUE);
    return S_OK;
}

HRESULT on_controller_made(const std::shared_ptr<PartsMade>& made, ComPtr<ICoreWebView2Environment> environment,
    HRESULT error, ICoreWebView2Controller* controller)
{
    if (FAILED(error) || controller == nullptr) {
        (*made)(fail("the web view could not be made: " + hresult_text(FAILED(error) ? error : E_POINTER)));
        return S_OK;
    }
    ViewParts parts { std::move(environment), ComPtr<ICoreWebView2Controller>::share(controller), {} };
    if (auto got = check(parts.controller->get_CoreWebView2(parts.view.put()), "reaching the web view"); !got) {
        parts.controller->Close();
        (*made)(fail(got.error()));
        return S_OK;
    }
    (*made)(std::move(parts));
    return S_OK;
}

HRESULT on_environment_made(
    const std::shared_ptr<PartsMade>& made, HWND parent, HRESULT error, ICoreWebView2Environment* environment)
{
    if (FAILED(error) || environment == nullptr) {
        (*made)(fail("the WebView2 runtime could not start: " + hresult_text(FAILED(error) ? error : E_POINTER)));
        return S_OK;
    }
    auto shared = ComPtr<ICoreWebView2Environment>::share(environment);
    auto controller_made = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [made, shared](HRESULT result, ICoreWebView2Controller* controller) {
            return on_controller_made(made, shared, result, controller);
        });
    const HRESULT creating = environment->CreateCoreWebView2Controller(parent, controller_made.get());
    if (FAILED(creating))
        (*made)(fail("the web view could not be made: " + hresult_text(creating)));
    return S_OK;
}

Result<void> start_making(const WebViewSetup& setup, const std::shared_ptr<PartsMade>& made)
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
    TRY_ASSIGN(data_folder, web_view_data_folder(setup.config->identifier));
    loader.keep_loaded();
    auto create = loader.create_environment();
    // 3. The environment, with the program's scheme registered for its origin.
    auto options = make_environment_options(scheme_of(setup.origin), version_part(version));
    auto environment_made = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [made, parent = setup.parent](HRESULT result, ICoreWebView2Environment* environment) {
            return on_environment_made(made, parent, result, environment);
        });
    return check(create(nullptr, data_folder.c_str(), options.get(), environment_made.get()),
        "the WebView2 runtime could not start");
}

// Makes the runtime's parts for a view in `setup.parent`; `made` is called once, on the main thread.
void make_parts(const WebViewSetup& setup, PartsMade made)
{
    // Called at most once, whichever step ends the making.
    auto once = std::make_shared<PartsMade>([made = std::move(made)](Result<ViewParts> parts) mutable {
        if (auto done = std::exchange(made, nullptr))
            done(std::move(parts));
    });
    if (auto started = start_making(setup, once); !started)
        (*once)(fail(started.error()));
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
    // The host is the caller's once its first page is on its way; until then, the making holds it.
    auto host = std::make_shared<std::unique_ptr<WebView2Host>>(std::make_unique<WebView2Host>(setup, owner));
    make_parts(setup, [host, ready = std::move(ready)](Result<ViewParts> parts) {
        if (!parts)
            return ready(fail(parts.error()));
        (*host)->install(std::move(*parts), [host, ready](Result<void> installed) {
            if (!installed)
                return ready(fail(installed.error()));
            ready(std::unique_ptr<WebView>(std::move(*host)));
        });
    });
}

}
