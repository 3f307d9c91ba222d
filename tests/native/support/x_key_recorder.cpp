#include "x_key_recorder.h"

#include "poll_until.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>

#include <poll.h>

namespace kelvor::testing_x {
namespace {

// Everything the window's thread owns on the display.
struct RecorderWindow {
    Display* display { nullptr };
    Window window { 0 };
    XIM input_method { nullptr };
    XIC input_context { nullptr };

    ~RecorderWindow()
    {
        if (input_context)
            XDestroyIC(input_context);
        if (input_method)
            XCloseIM(input_method);
        if (display)
            XCloseDisplay(display);
    }
};

bool wait_for_event(Display* display, int type, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == type)
                return true;
        }
        pollfd ready { ConnectionNumber(display), POLLIN, 0 };
        poll(&ready, 1, 20);
    }
    return false;
}

// Opens the window, gives it the focus and an input method; the failure, or empty.
std::string open_window(RecorderWindow& window, const std::string& display_name)
{
    window.display = XOpenDisplay(display_name.c_str());
    if (!window.display)
        return "cannot open " + display_name;
    auto* display = window.display;
    window.window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(display, window.window, KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
    XMapWindow(display, window.window);
    if (!wait_for_event(display, MapNotify, testing_support::patient_bound))
        return "the window was not mapped";
    XSetInputFocus(display, window.window, RevertToParent, CurrentTime);
    if (!wait_for_event(display, FocusIn, testing_support::patient_bound))
        return "the window did not get the focus";
    // The built-in input method turns keys into text as applications see it, with no server of its own.
    XSetLocaleModifiers("@im=none");
    window.input_method = XOpenIM(display, nullptr, nullptr, nullptr);
    if (!window.input_method)
        return "no input method";
    window.input_context = XCreateIC(window.input_method, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
        XNClientWindow, window.window, XNFocusWindow, window.window, nullptr);
    if (!window.input_context)
        return "no input context";
    // Xlib reads the keyboard map at its first key lookup and only then asks the server to tell it of
    // later changes; a key bound before that request is in stays as it was read, empty, for good. So
    // the map is read now, and the request waited for, before the first key can arrive.
    XKeyEvent lookup {};
    lookup.type = KeyPress;
    lookup.display = display;
    lookup.window = window.window;
    lookup.keycode = 8; // The lowest keycode that X allows.
    char text[8];
    KeySym keysym = NoSymbol;
    XLookupString(&lookup, text, sizeof text, &keysym, nullptr);
    XSync(display, False);
    return "";
}

ReceivedKey read_key(const RecorderWindow& window, XKeyEvent& event)
{
    ReceivedKey key { event.type == KeyPress, event.keycode, NoSymbol, event.state, "" };
    if (!key.is_press) {
        char ignored[8];
        XLookupString(&event, ignored, sizeof ignored, &key.keysym, nullptr);
        return key;
    }
    char text[64];
    Status status = 0;
    int length = Xutf8LookupString(window.input_context, &event, text, sizeof text, &key.keysym, &status);
    if (status == XLookupChars || status == XLookupBoth)
        key.text.assign(text, static_cast<std::size_t>(length));
    return key;
}

}

std::unique_ptr<XKeyRecorder> XKeyRecorder::open(const std::string& display_name, std::string& why_not)
{
    // Text comes out as UTF-8 only under a UTF-8 locale; the test keeps it for the rest of its run.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8") || !XSupportsLocale()) {
        why_not = "no UTF-8 locale for X";
        return nullptr;
    }
    std::unique_ptr<XKeyRecorder> recorder(new XKeyRecorder);
    recorder->m_thread = std::thread([raw = recorder.get(), display_name] { raw->run(display_name); });
    std::unique_lock lock(recorder->m_mutex);
    recorder->m_changed.wait(lock, [&] { return recorder->m_ready; });
    if (!recorder->m_failure.empty()) {
        why_not = recorder->m_failure;
        lock.unlock();
        return nullptr; // The thread has ended; the destructor joins it.
    }
    return recorder;
}

XKeyRecorder::~XKeyRecorder()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    if (m_thread.joinable())
        m_thread.join();
}

void XKeyRecorder::run(std::string display_name)
{
    RecorderWindow window;
    auto failure = open_window(window, display_name);
    {
        std::lock_guard lock(m_mutex);
        m_failure = failure;
        m_ready = true;
    }
    m_changed.notify_all();
    if (!failure.empty())
        return;
    while (true) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
        }
        while (XPending(window.display)) {
            XEvent event;
            XNextEvent(window.display, &event);
            if (XFilterEvent(&event, None))
                continue;
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                continue;
            }
            if (event.type != KeyPress && event.type != KeyRelease)
                continue;
            auto key = read_key(window, event.xkey);
            {
                std::lock_guard lock(m_mutex);
                m_keys.push_back(std::move(key));
            }
            m_changed.notify_all();
        }
        pollfd ready { ConnectionNumber(window.display), POLLIN, 0 };
        poll(&ready, 1, 20);
    }
}

std::vector<ReceivedKey> XKeyRecorder::wait_until(
    const std::function<bool(const std::vector<ReceivedKey>&)>& done, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return done(m_keys); });
    return m_keys;
}

void XKeyRecorder::clear()
{
    std::lock_guard lock(m_mutex);
    m_keys.clear();
}

std::string typed_text(const std::vector<ReceivedKey>& keys)
{
    std::string text;
    for (const auto& key : keys)
        text += key.text;
    return text;
}

}
