#pragma once

#include "util/result.h"

#include <X11/Xlib.h>

#include <memory>

namespace kelvor::platform {

struct XErrorTrap;

// One connection to the X display that $DISPLAY names. Move-only; closes the connection when destroyed.
// While it is open, an X error on it is recorded and reported by sync() instead of ending the process,
// as Xlib's default handler would; errors on the program's other connections go to their own handler.
class XConnection {
public:
    // Connects, or says why not (no $DISPLAY, no server, access refused).
    [[nodiscard]] static Result<XConnection> open();

    XConnection(XConnection&&) noexcept;
    XConnection& operator=(XConnection&&) = delete;
    ~XConnection();

    Display* display() const;

    // Waits until the server has handled every request sent so far; the first X error any of them caused.
    // The events queued meanwhile are dropped: the connection reads none, and those that the server sends
    // every client (keyboard map changes) would otherwise pile up on a connection that is kept open.
    [[nodiscard]] Result<void> sync();

private:
    explicit XConnection(std::unique_ptr<XErrorTrap> trap);
    std::unique_ptr<XErrorTrap> m_trap;
};

}
