#pragma once

#include <windows.h>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kelvor::testing_support {

// What a window receives of the keyboard: a key going down or up (WM_KEYDOWN, WM_SYSKEYDOWN, WM_KEYUP,
// WM_SYSKEYUP) with its virtual key and extended bit, or a typed UTF-16 unit (WM_CHAR).
struct ReceivedKey {
    enum class Kind { down, up, character };
    Kind kind;
    std::uint16_t code; // The virtual key, or the UTF-16 unit of a character.
    bool extended { false };

    friend bool operator==(const ReceivedKey&, const ReceivedKey&) = default;
};

// A window of the calling thread that takes the keyboard focus and records what arrives, with the
// messages translated into characters as a program's message loop does. Keys sent to the system reach it
// only while the thread pumps its messages, which `wait_for` does.
class KeyRecorderWindow {
public:
    KeyRecorderWindow();
    ~KeyRecorderWindow();
    KeyRecorderWindow(const KeyRecorderWindow&) = delete;
    KeyRecorderWindow& operator=(const KeyRecorderWindow&) = delete;

    // Whether the window exists and has the focus.
    bool focused() const;

    // Handles the thread's messages until `count` of the given kinds have been recorded or `limit` has passed,
    // and answers all that was recorded, which it then forgets.
    std::vector<ReceivedKey> wait_for(
        std::size_t count, std::initializer_list<ReceivedKey::Kind> kinds, std::chrono::milliseconds limit);

    // Handles the messages that are there now, and forgets what they record.
    void discard();

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void pump();
    std::size_t count_of(std::initializer_list<ReceivedKey::Kind> kinds) const;

    HWND m_window { nullptr };
    std::vector<ReceivedKey> m_received;
};

}
