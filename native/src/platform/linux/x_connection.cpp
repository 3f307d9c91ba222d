#include "platform/linux/x_connection.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kelvor::platform {

// The connection that an X error belongs to, and the first error seen on it (under traps_mutex).
struct XErrorTrap {
    Display* display { nullptr };
    int error_code { 0 };
};

namespace {

// Xlib has one error handler for the whole process, so it is swapped in while any of our connections
// is open and handed back when the last one closes.
std::mutex traps_mutex;
std::vector<XErrorTrap*> open_traps;
XErrorHandler previous_handler = nullptr;

int record_error(Display* display, XErrorEvent* event)
{
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(traps_mutex);
        auto trap = std::ranges::find(open_traps, display, &XErrorTrap::display);
        if (trap != open_traps.end()) {
            if ((*trap)->error_code == 0)
                (*trap)->error_code = event->error_code;
            return 0;
        }
        previous = previous_handler;
    }
    return previous ? previous(display, event) : 0;
}

void register_trap(XErrorTrap* trap)
{
    std::lock_guard lock(traps_mutex);
    if (open_traps.empty())
        previous_handler = XSetErrorHandler(record_error);
    open_traps.push_back(trap);
}

void unregister_trap(XErrorTrap* trap)
{
    std::lock_guard lock(traps_mutex);
    std::erase(open_traps, trap);
    if (open_traps.empty())
        XSetErrorHandler(previous_handler);
}

// Losing the server would otherwise end the process from inside Xlib; returning leaves the connection
// dead, so that later calls on it fail and the caller reports it.
void keep_running_on_io_error(Display*, void*)
{
}

}

Result<XConnection> XConnection::open()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return fail("cannot open the X display");
    XSetIOErrorExitHandler(display, keep_running_on_io_error, nullptr);
    auto trap = std::make_unique<XErrorTrap>();
    trap->display = display;
    register_trap(trap.get());
    return XConnection(std::move(trap));
}

XConnection::XConnection(std::unique_ptr<XErrorTrap> trap)
    : m_trap(std::move(trap))
{
}

XConnection::XConnection(XConnection&&) noexcept = default;

XConnection::~XConnection()
{
    if (!m_trap)
        return;
    // Close first: closing flushes what is still queued, and an error that causes is still ours.
    XCloseDisplay(m_trap->display);
    unregister_trap(m_trap.get());
}

Display* XConnection::display() const
{
    return m_trap->display;
}

Result<void> XConnection::sync()
{
    XSync(m_trap->display, False);
    std::lock_guard lock(traps_mutex);
    if (m_trap->error_code != 0)
        return fail("X error " + std::to_string(m_trap->error_code));
    return {};
}

}
