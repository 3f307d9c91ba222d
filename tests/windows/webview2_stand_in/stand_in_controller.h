#pragma once

#include "com_object.h"
#include "event_list.h"
#include "stand_in_view.h"

#include <WebView2.h>

namespace kelvor::stand_in {

// The view's place in the host's window, and the colour it shows where its page has not drawn. After Close,
// or once the browser has gone, every call answers "invalid state" and the record names it as a fault.
class StandInController final : public Object<ICoreWebView2Controller2> {
public:
    explicit StandInController(HWND parent);

    StandInView& view() const { return *m_view.get(); }
    HWND parent() const { return m_parent; }
    bool visible() const { return m_visible != FALSE; }
    void set_gone();
    // A key pressed in the focused page, offered to the host first; with `control`, the Ctrl key is held.
    void press_key(UINT key, bool control);

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override { return answer(m_visible, visible); }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override { return answer(m_bounds, bounds); }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override { return answer(1.0, zoom); }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override;
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double) override { return put_Bounds(bounds); }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override { return answer(m_parent, parent); }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override;
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* colour) override
    {
        return answer(m_background, colour);
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override;
    KELVOR_STAND_IN_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler, m_zoom)
    KELVOR_STAND_IN_EVENT(MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler, m_move_focus)
    KELVOR_STAND_IN_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler, m_got_focus)
    KELVOR_STAND_IN_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler, m_lost_focus)
    KELVOR_STAND_IN_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler, m_accelerator)

private:
    // "invalid state" once closed or gone, the planned failure of `step`, else S_OK.
    HRESULT refuse(const char* step);

    HWND m_parent;
    ComPtr<StandInView> m_view;
    RECT m_bounds {};
    BOOL m_visible { TRUE };
    COREWEBVIEW2_COLOR m_background { 255, 255, 255, 255 };
    bool m_gone { false };
    EventList<ICoreWebView2ZoomFactorChangedEventHandler> m_zoom { "ZoomFactorChanged" };
    EventList<ICoreWebView2MoveFocusRequestedEventHandler> m_move_focus { "MoveFocusRequested" };
    EventList<ICoreWebView2FocusChangedEventHandler> m_got_focus { "GotFocus" };
    EventList<ICoreWebView2FocusChangedEventHandler> m_lost_focus { "LostFocus" };
    EventList<ICoreWebView2AcceleratorKeyPressedEventHandler> m_accelerator { "AcceleratorKeyPressed" };
};

}
