#pragma once

namespace kelvor {

// One event of a window, handed to the window-event handler: the user asked to close the window, and the
// handler may keep it open.
class WindowEvent {
public:
    enum class Kind { CloseRequested };
    explicit WindowEvent(Kind kind)
        : m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }
    // Keeps the window open.
    void prevent_close() { m_close_prevented = true; }
    bool close_prevented() const { return m_close_prevented; }

private:
    Kind m_kind;
    bool m_close_prevented { false };
};

}
