#include "stand_in_controller.h"

#include "event_args.h"
#include "failure_plan.h"

namespace kelvor::stand_in {

// The controller makes its own view at construction and holds it through m_view; get_CoreWebView2
// always hands out this same view.
StandInController::StandInController(HWND parent)
    : Object("Controller", { &IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2 })
    , m_parent(parent)
    , m_view(new StandInView())
{
}

HRESULT StandInController::refuse(const char* step)
{
    return refusal(m_gone, "Controller", step);
}

void StandInController::set_gone()
{
    m_gone = true;
    // The view is marked too, so its refused calls fail along with the controller's.
    m_view->set_gone();
}

void StandInController::press_key(UINT key, bool control)
{
    // The host reads the modifiers as the runtime's caller does, from the thread's keyboard state.
    BYTE keys[256] {};
    ::GetKeyboardState(keys);
    // A copy is changed rather than `keys`, so the original state can be put back once the
    // handlers have run.
    BYTE held[256];
    std::copy(std::begin(keys), std::end(keys), std::begin(held));
    // 0x80 is the high bit GetKeyboardState uses for a key that is down. Only the generic and left
    // Ctrl entries are set; right Ctrl keeps its real state.
    held[VK_CONTROL] = held[VK_LCONTROL] = control ? 0x80 : 0;
    ::SetKeyboardState(held);
    auto* args = new AcceleratorArgs(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, key);
    m_accelerator.raise(
        static_cast<ICoreWebView2Controller*>(this), static_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args));
    ::SetKeyboardState(keys);
    record("key", { { "key", key }, { "control", control }, { "handled", args->handled() } });
    args->Release();
}

HRESULT StandInController::put_IsVisible(BOOL visible)
{
    if (HRESULT refused = refuse("put_IsVisible"); FAILED(refused))
        return refused;
    record("Controller.put_IsVisible", { { "value", visible != FALSE } });
    m_visible = visible;
    return S_OK;
}

HRESULT StandInController::put_Bounds(RECT bounds)
{
    if (HRESULT refused = refuse("put_Bounds"); FAILED(refused))
        return refused;
    record("Controller.put_Bounds",
        { { "left", bounds.left }, { "top", bounds.top }, { "width", bounds.right - bounds.left },
            { "height", bounds.bottom - bounds.top } });
    m_bounds = bounds;
    return S_OK;
}

HRESULT StandInController::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour)
{
    if (HRESULT refused = refuse("put_DefaultBackgroundColor"); FAILED(refused))
        return refused;
    record("Controller.put_DefaultBackgroundColor",
        { { "a", int { colour.A } }, { "r", int { colour.R } }, { "g", int { colour.G } }, { "b", int { colour.B } } });
    m_background = colour;
    return S_OK;
}

// Zoom is recorded but never stored or refused, so get_ZoomFactor still answers 1.0 after any put.
HRESULT StandInController::put_ZoomFactor(double zoom)
{
    record("Controller.put_ZoomFactor", { { "value", zoom } });
    return S_OK;
}

HRESULT StandInController::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason)
{
    if (HRESULT refused = refuse("MoveFocus"); FAILED(refused))
        return refused;
    record("Controller.MoveFocus", { { "reason", static_cast<int>(reason) } });
    return S_OK;
}

// This put skips refuse, so the parent changes even after Close.
HRESULT StandInController::put_ParentWindow(HWND parent)
{
    record("Controller.put_ParentWindow");
    m_parent = parent;
    return S_OK;
}

HRESULT StandInController::NotifyParentWindowPositionChanged()
{
    if (HRESULT refused = refuse("NotifyParentWindowPositionChanged"); FAILED(refused))
        return refused;
    record("Controller.NotifyParentWindowPositionChanged");
    return S_OK;
}

HRESULT StandInController::Close()
{
    // Close is never refused: closing twice records twice and simply stays gone.
    record("Controller.Close");
    set_gone();
    return S_OK;
}

HRESULT StandInController::get_CoreWebView2(ICoreWebView2** view)
{
    // Once gone, asking for the view answers the refusal for the step "web-view" instead of
    // handing it out.
    if (HRESULT refused = refuse("web-view"); FAILED(refused))
        return refused;
    return hand_out<ICoreWebView2>(m_view.get(), view);
}

}
