// A web view that shows nothing: an empty child window that fills its parent. It stands in for the real web
// view in the program built to test the shell where no web view can run; the page never loads, so no
// script runs and no message comes from it.
#include "desktops/win32/web_view.h"

#include "platform/system_error.h"

namespace kelvor::win32 {

namespace {

class BlankView final : public WebView {
public:
    BlankView(HWND view, std::string address)
        : m_view(view)
        , m_address(std::move(address))
    {
    }
    ~BlankView() override
    {
        if (::IsWindow(m_view))
            ::DestroyWindow(m_view);
    }
    void set_bounds(const RECT& bounds) override
    {
        ::MoveWindow(m_view, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    }
    void focus() override { ::SetFocus(m_view); }
    void set_visible(bool visible) override { ::ShowWindow(m_view, visible ? SW_SHOWNA : SW_HIDE); }
    void parent_moved() override { }
    // The page it would show, so that the window's calls are judged as the real view's would be.
    std::string page_address() const override { return m_address; }
    std::uint64_t page_generation() const override { return 1; }
    void run_script(const std::string&) override { }

private:
    HWND m_view;
    std::string m_address;
};

}

std::string web_view_channel()
{
    return "window.chrome.webview";
}

Result<void> check_web_view_available()
{
    return {};
}

void create_web_view(WebViewSetup setup, WebViewOwner&, WebViewReady ready)
{
    // A static control is a plain child window that draws nothing but its background.
    HWND view = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, setup.parent, nullptr,
        ::GetModuleHandleW(nullptr), nullptr);
    if (view == nullptr)
        return ready(fail(platform::last_system_error_text("CreateWindowEx", "the blank web view")));
    ready(std::make_unique<BlankView>(view, std::move(setup.start_address)));
}

}
