/*
 * Implements the environment and keeps process-wide references to the current environment and the
 * latest controller. Creating a controller first checks the gone state and a planned failure, then
 * completes on the UI queue. There, a second planned failure may be handed to the host's handler
 * instead of a controller. set_gone spreads to the latest controller and, through it, to that
 * controller's view.
 */
#include "stand_in_environment.h"

#include "failure_plan.h"
#include "resource_objects.h"
#include "ui_queue.h"

namespace kelvor::stand_in {

namespace {

// The stand-in's own references, kept for the process's life: the test acts on these, and a host that
// releases its own too early must not crash the stand-in.
ComPtr<StandInEnvironment> g_environment;
ComPtr<StandInController> g_controller;

std::string window_title(HWND window)
{
    // The buffer starts empty and GetWindowTextW stops at 255 characters plus the terminator, so
    // long titles are cut short.
    wchar_t title[256] = L"";
    ::GetWindowTextW(window, title, 256);
    return utf8(title);
}

}

StandInEnvironment::StandInEnvironment(std::wstring version)
    : Object("Environment", { &IID_ICoreWebView2Environment })
    , m_version(std::move(version))
{
}

void StandInEnvironment::set_gone()
{
    m_gone = true;
    if (g_controller)
        g_controller->set_gone();
}

HRESULT StandInEnvironment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler)
{
    record("Environment.CreateCoreWebView2Controller",
        { { "parent", window_title(parent) }, { "is_window", ::IsWindow(parent) != FALSE } });
    // After set_gone, creation is both recorded as a fault and refused before any planned failure
    // is consulted.
    if (m_gone) {
        record("Environment.CreateCoreWebView2Controller", { { "fault", "called after the browser was gone" } });
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    if (HRESULT refused = planned_failure("controller"); FAILED(refused))
        return refused;
    if (handler == nullptr)
        return E_POINTER;
    // This reference keeps the handler alive until the posted task has invoked it, because the
    // caller may release its own reference as soon as this call returns.
    handler->AddRef();
    post_to_ui([handler, parent] {
        const HRESULT result = planned_failure("controller-completion");
        if (FAILED(result)) {
            handler->Invoke(result, nullptr);
        } else {
            g_controller = ComPtr<StandInController>(new StandInController(parent));
            handler->Invoke(S_OK, g_controller.get());
        }
        handler->Release();
    });
    return S_OK;
}

HRESULT StandInEnvironment::CreateWebResourceResponse(
    IStream* content, int status, LPCWSTR reason, LPCWSTR headers, ICoreWebView2WebResourceResponse** response)
{
    // A null reason or null headers become empty strings; `content` is handed to Response as
    // given.
    if (response == nullptr)
        return E_POINTER;
    *response = new Response(content, status, reason != nullptr ? reason : L"", headers != nullptr ? headers : L"");
    return S_OK;
}

StandInController* current_controller()
{
    return g_controller.get();
}

StandInEnvironment* current_environment()
{
    return g_environment.get();
}

void set_current_environment(StandInEnvironment* environment)
{
    // Replaces the process-wide environment that current_environment returns.
    g_environment = ComPtr<StandInEnvironment>::share(environment);
}

}
