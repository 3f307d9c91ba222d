#include "x_server_clients.h"

#include <X11/Xlibint.h>
#include <X11/extensions/XResproto.h>

namespace kelvor::testing_x {
namespace {

// One QueryClients request, built with Xlib's own means for extension requests, as no client library of
// the extension is at hand.
std::optional<std::size_t> query_clients(Display* dpy, int opcode)
{
    // Xlib's request macros take the display by the name `dpy`.
    LockDisplay(dpy);
    xXResQueryClientsReq* request = nullptr;
    GetReq(XResQueryClients, request);
    request->reqType = static_cast<CARD8>(opcode);
    request->XResReqType = X_XResQueryClients;
    xXResQueryClientsReply reply {};
    bool answered = _XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xFalse);
    if (answered)
        _XEatDataWords(dpy, reply.length);
    UnlockDisplay(dpy);
    SyncHandle();
    if (!answered)
        return std::nullopt;
    return reply.num_clients;
}

}

std::optional<std::size_t> count_x_clients(const std::string& display_name)
{
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display)
        return std::nullopt;
    int opcode = 0;
    int first_event = 0;
    int first_error = 0;
    std::optional<std::size_t> count;
    if (XQueryExtension(display, XRES_NAME, &opcode, &first_event, &first_error))
        count = query_clients(display, opcode);
    XCloseDisplay(display);
    return count;
}

}
