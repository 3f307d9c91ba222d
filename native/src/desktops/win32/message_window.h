#pragma once

#include "util/result.h"

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kelvor::win32 {

// The shell's hidden window of its own, which no user sees: tasks posted from any thread run on the main
// thread through its messages, and the tray icon's notifications arrive at it. A top-level window rather
// than a message-only one, since a tray menu needs a window that can take the foreground, and only
// top-level windows hear that the taskbar was made anew.
class MessageWindow {
public:
    // Messages other than posted tasks; answers the message's result when it took the message.
    using Handler = std::function<std::optional<LRESULT>(UINT message, WPARAM, LPARAM)>;

    // Makes the window on the calling thread, which becomes the one that runs the posted tasks.
    [[nodiscard]] static Result<std::unique_ptr<MessageWindow>> create();
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND handle() const { return m_window; }
    // Runs `task` on the main thread after the tasks posted before it. Any thread.
    void post(std::function<void()> task);
    // Main thread, before the messages that it takes can arrive.
    void add_handler(Handler handler) { m_handlers.push_back(std::move(handler)); }

private:
    MessageWindow() = default;
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM, LPARAM);
    void run_posted_tasks();

    HWND m_window { nullptr };
    std::vector<Handler> m_handlers;
    std::mutex m_lock;
    std::deque<std::function<void()>> m_tasks; // Under m_lock.
    bool m_wake_pending { false }; // Under m_lock: a message for the queue is on its way.
};

}
