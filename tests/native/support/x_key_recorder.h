#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvor::testing_x {

// One key event as an ordinary X client reads it.
struct ReceivedKey {
    bool is_press { false };
    unsigned keycode { 0 };
    unsigned long keysym { 0 };
    unsigned modifiers { 0 }; // The event's modifier state: ShiftMask, ControlMask and so on.
    std::string text; // What a press types, as UTF-8 through an input method; empty for a release.
};

// A focused window on an X display that records the key events it gets, the way an application would
// read them: on its own thread, through an input method, following keyboard map changes as they come.
class XKeyRecorder {
public:
    // Opens the window and waits until it has the keyboard focus; nothing, with a note, when it cannot.
    static std::unique_ptr<XKeyRecorder> open(const std::string& display_name, std::string& why_not);
    ~XKeyRecorder();

    // Waits until the keys received so far satisfy `done`, or the timeout passes; returns them all.
    std::vector<ReceivedKey> wait_until(
        const std::function<bool(const std::vector<ReceivedKey>&)>& done, std::chrono::milliseconds timeout);

    // Forgets the keys received so far.
    void clear();

private:
    XKeyRecorder() = default;
    void run(std::string display_name);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ReceivedKey> m_keys;
    bool m_ready { false };
    bool m_stop { false };
    std::string m_failure;
    std::thread m_thread;
};

// The text that the presses typed, joined.
std::string typed_text(const std::vector<ReceivedKey>& keys);

}
