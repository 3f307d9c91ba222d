#include "desktops/win32/message_window.h"

#include "platform/system_error.h"

#include <exception>

namespace kelvor::win32 {

namespace {

constexpr wchar_t window_class_name[] = L"KelvorMessageWindow";
// Says that tasks wait in the queue; one message may stand for many tasks.
constexpr UINT tasks_waiting_message = WM_APP;

}

Result<std::unique_ptr<MessageWindow>> MessageWindow::create()
{
    WNDCLASSEXW window_class {};
    window_class.cbSize = sizeof(WNDCLASSEXW);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = window_class_name;
    if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail(platform::last_system_error_text("RegisterClassEx", "the message window"));
    std::unique_ptr<MessageWindow> made(new MessageWindow);
    // Never shown, so it has no place on the screen and no frame.
    made->m_window = ::CreateWindowExW(
        0, window_class_name, L"Kelvor", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, window_class.hInstance, made.get());
    if (made->m_window == nullptr)
        return fail(platform::last_system_error_text("CreateWindowEx", "the message window"));
    return made;
}

MessageWindow::~MessageWindow()
{
    if (m_window != nullptr)
        ::DestroyWindow(m_window);
}

void MessageWindow::post(std::function<void()> task)
{
    std::lock_guard lock { m_lock };
    m_tasks.push_back(std::move(task));
    // One message stands for every task queued until the main thread takes them. When the system refuses
    // the message (a full queue), the next task posted tries again.
    if (!m_wake_pending)
        m_wake_pending = ::PostMessageW(m_window, tasks_waiting_message, 0, 0) != 0;
}

void MessageWindow::run_posted_tasks()
{
    // Tasks posted while these run wait for their own message, so that window messages are never starved.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock { m_lock };
        batch.swap(m_tasks);
        m_wake_pending = false;
    }
    for (auto& task : batch)
        task();
}

LRESULT CALLBACK MessageWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MessageWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MessageWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr)
        return ::DefWindowProcW(window, message, wparam, lparam);
    // Nothing may be thrown through the system's code: a throw here is a fault of ours with nobody to tell,
    // so it ends the program through the fatal-error routine.
    try {
        if (message == tasks_waiting_message) {
            self->run_posted_tasks();
            return 0;
        }
        for (auto& handler : self->m_handlers) {
            if (auto result = handler(message, wparam, lparam))
                return *result;
        }
    } catch (...) {
        std::terminate();
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}
