/*
 * Turns the test's JSON commands into what the page, the runtime or the system would do to the
 * host, and reads the host's window back on request. run_command_line parses one line and runs
 * either a lone object or each element of an array, in order, through run_command. run_command
 * answers ping and exit first. It then needs the current controller, and every other command is
 * refused while there is none. The remaining commands act on that controller's view or its parent
 * window; state reads the window through record_state and icon_side.
 */
#include "commands.h"

#include "record.h"
#include "stand_in_environment.h"
#include "text.h"

#include <windows.h>

namespace kelvor::stand_in {

namespace {

using nlohmann::json;

// The side of the window's icon of `kind` (ICON_BIG, ICON_SMALL) in pixels; 0 when it has none.
long icon_side(HWND window, WPARAM kind)
{
    // WM_GETICON hands back the window's own icon handle, so only the bitmaps that GetIconInfo
    // makes are freed below. A missing icon or a failed GetIconInfo gives 0.
    auto* icon = reinterpret_cast<HICON>(::SendMessageW(window, WM_GETICON, kind, 0));
    ICONINFO info {};
    if (icon == nullptr || !::GetIconInfo(icon, &info))
        return 0;
    // A monochrome icon has no colour bitmap, so its mask is measured instead. The mask's width is
    // still the icon's side.
    BITMAP colour {};
    ::GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof colour, &colour);
    if (info.hbmColor != nullptr)
        ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    return colour.bmWidth;
}

// Everything is read from the parent window at the moment of the command. GetWindowRect gives
// screen coordinates: a frame of (100,50)-(900,650) records left 100, width 800 and height 600.
// GetClientRect's origin is 0,0, so its right and bottom are the client size.
void record_state(const StandInController& controller)
{
    HWND parent = controller.parent();
    RECT place {};
    ::GetWindowRect(parent, &place);
    RECT client {};
    ::GetClientRect(parent, &client);
    record("state",
        { { "window_visible", ::IsWindowVisible(parent) != FALSE }, { "minimized", ::IsIconic(parent) != FALSE },
            { "focus_on_window", ::GetFocus() == parent }, { "view_visible", controller.visible() },
            { "left", place.left }, { "top", place.top }, { "width", place.right - place.left },
            { "height", place.bottom - place.top }, { "client_width", client.right },
            { "client_height", client.bottom }, { "dpi", ::GetDpiForWindow(parent) },
            { "large_icon", icon_side(parent, ICON_BIG) }, { "small_icon", icon_side(parent, ICON_SMALL) } });
}

void run_command(const json& command)
{
    // A command without "do" gets an empty name. That name is refused as "no such command" once a
    // controller exists.
    const std::string name = command.value("do", "");
    // ping and exit are handled before the controller check, so they work before any view has been
    // made.
    if (name == "ping")
        return record("pong", { { "tag", command.value("tag", "") } });
    if (name == "exit")
        ::ExitProcess(0);
    StandInController* controller = current_controller();
    if (controller == nullptr)
        return record("command refused", { { "do", name }, { "fault", "no view has been made yet" } });
    StandInView& view = controller->view();
    // uri and parent are read for every command. Commands that carry no "uri" get an empty string,
    // which only the URI commands use.
    const std::wstring uri = wide(command.value("uri", ""));
    HWND parent = controller->parent();
    if (name == "message") {
        view.post_message(command.value("text", ""), true);
    } else if (name == "message-not-string") {
        view.post_message(command.value("json", "{}"), false);
    } else if (name == "resource") {
        view.request_resource(uri);
    } else if (name == "navigate") {
        view.navigate(uri);
    } else if (name == "frame-navigate") {
        view.navigate_frame(uri);
    } else if (name == "new-window") {
        view.request_new_window(uri);
    } else if (name == "process-failed") {
        // The number from the test, 0 when absent, is cast to the enum as it stands.
        const auto kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(command.value("kind", 0));
        // With the browser, everything it made goes before anybody hears of it.
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED && current_environment() != nullptr)
            current_environment()->set_gone();
        // The view is held by a reference of its own while fail_process runs, so the call does not
        // depend on the host's references to it.
        ComPtr<StandInView> held = ComPtr<StandInView>::share(&view);
        held->fail_process(kind);
    } else if (name == "key") {
        controller->press_key(command.value("key", 0u), command.value("control", false));
    } else if (name == "move-window") {
        // Only the position changes, by dx and dy from where the window is now. Size and z-order
        // are kept, and the window is not activated.
        RECT place {};
        ::GetWindowRect(parent, &place);
        ::SetWindowPos(parent, nullptr, place.left + command.value("dx", 0), place.top + command.value("dy", 0), 0, 0,
            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (name == "dpi-changed") {
        // The message is sent, not posted, so the host has handled it before the next command
        // runs. Both halves of wParam carry the same dpi. Left 10, top 20, width 800 and height
        // 600 suggest (10,20)-(810,620); that rectangle lives on this stack only for the call.
        const UINT dpi = command.value("dpi", 96u);
        RECT suggested { command.value("left", 0), command.value("top", 0),
            command.value("left", 0) + command.value("width", 0),
            command.value("top", 0) + command.value("height", 0) };
        ::SendMessageW(parent, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    } else if (name == "show-window") {
        ::ShowWindow(parent, command.value("how", "") == "minimize" ? SW_MINIMIZE : SW_RESTORE);
    } else if (name == "close-window") {
        ::PostMessageW(parent, WM_CLOSE, 0, 0);
    } else if (name == "state") {
        record_state(*controller);
    } else {
        record("command refused", { { "do", name }, { "fault", "no such command" } });
    }
}

}

void run_command_line(const std::string& line)
{
    // Parsing with exceptions off gives a discarded value for text that is not JSON, instead of
    // throwing.
    const json commands = json::parse(line, nullptr, false);
    if (commands.is_discarded())
        return record("command refused", { { "line", line }, { "fault", "not JSON" } });
    // An array's elements all run inside this one call. Nothing posted to the UI queue meanwhile
    // can run between them.
    if (!commands.is_array())
        return run_command(commands);
    for (const auto& command : commands)
        run_command(command);
}

}
