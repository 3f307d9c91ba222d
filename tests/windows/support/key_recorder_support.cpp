/*
 * Records keyboard input for tests. The constructor registers a window class, creates a visible
 * window that carries this object, and pumps messages until the window has the focus. The window
 * procedure appends each key and character message to m_received. wait_for and discard pump the
 * thread's queue and then hand out or drop what was recorded. Everything must run on the creating
 * thread, since only its pump delivers the window's messages.
 */
#include "key_recorder_support.h"

#include "poll_until.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace kelvor::testing_support {
namespace {

constexpr const wchar_t* class_name = L"KelvorKeyRecorder";

// Bit 24 of a key message's lParam: the key is one of the extended ones.
bool is_extended(LPARAM lparam)
{
    // For lparam 0x01000000 the shift leaves 1, so the key is extended; with bit 24 clear the
    // result is 0.
    return (static_cast<std::uint32_t>(lparam) >> 24 & 1) != 0;
}

}

KeyRecorderWindow::KeyRecorderWindow()
{
    WNDCLASSW window_class {};
    window_class.lpfnWndProc = &KeyRecorderWindow::procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name;
    ::RegisterClassW(&window_class); // Registered once per process; a second time fails harmlessly.
    // this goes in as the creation parameter, so procedure can store it in GWLP_USERDATA at
    // WM_NCCREATE.
    m_window = ::CreateWindowExW(0, class_name, L"Kelvor key recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
        200, nullptr, nullptr, window_class.hInstance, this);
    if (m_window == nullptr)
        return;
    ::SetForegroundWindow(m_window);
    ::SetFocus(m_window);
    // The focus arrives with the window's first messages.
    poll_until(
        [&] {
            pump();
            return focused();
        },
        patient_bound, std::chrono::milliseconds(20));
    // Drops whatever arrived while waiting for the focus, so a test sees only the keys it sends
    // afterwards.
    discard();
}

KeyRecorderWindow::~KeyRecorderWindow()
{
    if (m_window != nullptr)
        ::DestroyWindow(m_window);
}

bool KeyRecorderWindow::focused() const
{
    return m_window != nullptr && ::GetFocus() == m_window;
}

std::vector<ReceivedKey> KeyRecorderWindow::wait_for(
    std::size_t count, std::initializer_list<ReceivedKey::Kind> kinds, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        pump();
        // The count is checked after pumping, so keys already queued are counted even when the
        // limit has already passed.
        if (count_of(kinds) >= count || std::chrono::steady_clock::now() >= end)
            break;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    // Returns every recorded entry, including those of other kinds, and leaves m_received empty.
    return std::exchange(m_received, {});
}

std::size_t KeyRecorderWindow::count_of(std::initializer_list<ReceivedKey::Kind> kinds) const
{
    return std::ranges::count_if(
        m_received, [&](const ReceivedKey& key) { return std::ranges::find(kinds, key.kind) != kinds.end(); });
}

void KeyRecorderWindow::discard()
{
    pump();
    m_received.clear();
}

void KeyRecorderWindow::pump()
{
    MSG message;
    // TranslateMessage posts WM_CHAR for key-down messages that produce characters, and this same
    // loop then dispatches them.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

LRESULT CALLBACK KeyRecorderWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
    }
    // Messages that arrive before WM_NCCREATE find no pointer stored and go straight to
    // DefWindowProcW.
    auto* self = reinterpret_cast<KeyRecorderWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
        // Keeps the low 16 bits of wparam: the virtual key for key messages, the UTF-16 unit for
        // WM_CHAR.
        const auto code = static_cast<std::uint16_t>(wparam);
        switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            self->m_received.push_back({ ReceivedKey::Kind::down, code, is_extended(lparam) });
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            self->m_received.push_back({ ReceivedKey::Kind::up, code, is_extended(lparam) });
            return 0;
        case WM_CHAR:
            self->m_received.push_back({ ReceivedKey::Kind::character, code });
            return 0;
        }
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}
