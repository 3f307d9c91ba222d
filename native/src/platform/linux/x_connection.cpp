#include "platform/linux/x_connection.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kelvor::platform {

// The connection that an X error belongs to, the first error seen on it, and whether the connection
// broke (both under traps_mutex).
struct XErrorTrap {
    Display* display { nullptr };
    int error_code { 0 };
    bool is_broken { false };
};

namespace {

// Xlib has one error handler and one broken-connection handler for the whole process, so ours are swapped
// in while any of our connections is open and handed back when the last one closes. For every other
// connection they pass the call on.
// The list is never destroyed: a press may still be typing on a thread of its own while the process ends.
std::mutex traps_mutex;
std::vector<XErrorTrap*>& open_traps = *new std::vector<XErrorTrap*>;
XErrorHandler previous_handler = nullptr;
XIOErrorHandler previous_io_handler = nullptr;

XErrorTrap* trap_of(Display* display)
{
    auto trap = std::ranges::find(open_traps, display, &XErrorTrap::display);
    return trap == open_traps.end() ? nullptr : *trap;
}

int record_error(Display* display, XErrorEvent* event)
{
    XErrorHandler previous = nullptr;
    {
        std::lock_guard lock(traps_mutex);
        if (auto* trap = trap_of(display)) {
            if (trap->error_code == 0)
                trap->error_code = event->error_code;
            return 0;
        }
        previous = previous_handler;
    }
    return previous ? previous(display, event) : 0;
}

// Xlib's own handlers end the process when a connection breaks; for ours, the break is recorded and
// the connection left dead, so that the caller reports it.
int record_broken_connection(Display* display)
{
    XIOErrorHandler previous = nullptr;
    {
        std::lock_guard lock(traps_mutex);
        if (auto* trap = trap_of(display)) {
            trap->is_broken = true;
            return 0;
        }
        previous = previous_io_handler;
    }
    return previous ? previous(display) : 0;
}

void keep_running(Display*, void*)
{
}

void register_trap(XErrorTrap* trap)
{
    std::lock_guard lock(traps_mutex);
    if (open_traps.empty()) {
        previous_handler = XSetErrorHandler(record_error);
        previous_io_handler = XSetIOErrorHandler(record_broken_connection);
    }
    open_traps.push_back(trap);
}

void unregister_trap(XErrorTrap* trap)
{
    std::lock_guard lock(traps_mutex);
    std::erase(open_traps, trap);
    if (open_traps.empty()) {
        XSetErrorHandler(previous_handler);
        XSetIOErrorHandler(previous_io_handler);
    }
}

}

Result<XConnection> XConnection::open()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return fail("cannot open the X display");
    XSetIOErrorExitHandler(display, keep_running, nullptr);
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
    XSync(m_trap->display, True);
    std::lock_guard lock(traps_mutex);
    if (m_trap->is_broken)
        return fail("the connection to the X server broke");
    if (m_trap->error_code != 0)
        return fail("X error " + std::to_string(m_trap->error_code));
    return {};
}

}
