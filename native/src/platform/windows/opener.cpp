#include "platform/system_services.h"

#include "platform/system_error.h"
#include "platform/windows/com_apartment.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <shellapi.h>

namespace kelvor::platform::system {

namespace {

// Hands the text to the shell's default verb, as a double click in Explorer does: a web address goes to the
// handler of its scheme, a program starts with no arguments, a document opens in its program, a folder in
// Explorer. The text is neither quoted nor split, so no character of it means more than its part of the name.
Result<void> shell_open(const std::string& text)
{
    // 1. The shell may hand the work to extensions that are COM objects, and asks for an apartment.
    ComApartment apartment;
    // 2. No dialog: a failure is the caller's to report (a press answers the phone with it), and a dialog
    //    would hold the call until someone at the computer closed it. No background activation either: the
    //    calling thread may leave its apartment, or end, as soon as the call returns.
    const std::wstring wide = to_wide(text);
    SHELLEXECUTEINFOW execute {};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    execute.lpVerb = nullptr;
    execute.lpFile = wide.c_str();
    execute.nShow = SW_SHOWNORMAL;
    // 3. The system's message names what failed to open where it says "%1" ("%1 is not a valid Win32
    //    application."); the phone shows it as it stands.
    if (!::ShellExecuteExW(&execute))
        return fail(last_system_error_text_about(text));
    return {};
}

}

Result<void> open_url(const std::string& address)
{
    return shell_open(address);
}

Result<void> open_path(const std::string& path)
{
    return shell_open(path);
}

}
