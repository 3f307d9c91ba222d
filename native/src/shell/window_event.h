#pragma once

namespace kelvor {

// One event of a window, handed to the window-event handler, which may cancel a close request.
class WindowEvent {
public:
    enum class Kind { CloseRequested, Focused, Unfocused, Moved, Resized };
    explicit WindowEvent(Kind kind)
        : m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }
    // Keeps the window open; only a close request can be cancelled, so other kinds ignore it.
    void prevent_close() { m_close_prevented = m_kind == Kind::CloseRequested; }
    bool close_prevented() const { return m_close_prevented; }

private:
    Kind m_kind;
    bool m_close_prevented { false };
};

}
