/*
 * Stamps each record with a process-wide sequence number and the caller's thread role, then sends
 * it as one JSON line over the control channel.
 */
#include "record.h"

#include "control_channel.h"

#include <windows.h>

#include <atomic>

namespace kelvor::stand_in {

namespace {

std::atomic<DWORD> g_ui_thread { 0 };
std::atomic<unsigned> g_sequence { 0 };

const char* thread_name()
{
    const DWORD ui = g_ui_thread.load();
    if (ui == 0)
        return "unknown";
    return ::GetCurrentThreadId() == ui ? "ui" : "other";
}

}

void set_ui_thread()
{
    g_ui_thread = ::GetCurrentThreadId();
}

void record(const std::string& what, nlohmann::json details)
{
    details["n"] = ++g_sequence;
    details["thread"] = thread_name();
    details["event"] = what;
    // error_handler_t::replace puts U+FFFD in place of invalid UTF-8 in any detail, instead of
    // throwing.
    send_line(details.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}
