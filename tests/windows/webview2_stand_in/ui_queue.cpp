/*
 * Queues tasks in one deque under a lock and runs them on the thread that calls start_ui_queue,
 * through a hidden message-only window that thread's message loop serves. Each posted WM_APP
 * message runs one task.
 */
#include "ui_queue.h"

#include <windows.h>

#include <deque>
#include <mutex>

namespace kelvor::stand_in {

namespace {

constexpr UINT run_task = WM_APP;

std::mutex g_lock;
HWND g_window = nullptr;
std::deque<std::function<void()>> g_tasks;

// Each message takes at most one task, so messages and tasks pair up; a message that finds the
// queue empty does nothing.
void run_one()
{
    std::function<void()> task;
    {
        std::lock_guard lock(g_lock);
        if (g_tasks.empty())
            return;
        task = std::move(g_tasks.front());
        g_tasks.pop_front();
    }
    // Runs outside the lock so a task can post further tasks without deadlocking.
    task();
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == run_task) {
        run_one();
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}

void start_ui_queue()
{
    std::lock_guard lock(g_lock);
    // A second call keeps the first window and posts nothing more.
    if (g_window != nullptr)
        return;
    WNDCLASSW window_class {};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"KelvorStandInQueue";
    ::RegisterClassW(&window_class);
    g_window = ::CreateWindowExW(
        0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, window_class.hInstance, nullptr);
    // Posts one message for each task queued before the window existed, since post_to_ui posted
    // none for them.
    for (std::size_t waiting = 0; waiting < g_tasks.size(); ++waiting)
        ::PostMessageW(g_window, run_task, 0, 0);
}

void post_to_ui(std::function<void()> task)
{
    std::lock_guard lock(g_lock);
    g_tasks.push_back(std::move(task));
    if (g_window != nullptr)
        ::PostMessageW(g_window, run_task, 0, 0);
}

}
