#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvor {

// A size in logical pixels (the display's scale applied by the shell).
struct LogicalSize {
    int width { 0 };
    int height { 0 };
};

// An opaque colour, 8 bits for each of red, green and blue.
struct RgbColor {
    std::uint8_t red { 0 };
    std::uint8_t green { 0 };
    std::uint8_t blue { 0 };
};

// How the shell makes one window. Each field starts at the shell's own default; the program's
// packaged configuration sets its values (build_context).
struct WindowSettings {
    std::string label;
    std::string start_page; // a path into the program's own files, not a web address
    std::string title;
    LogicalSize inner_size { 800, 600 };
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    bool centered { false }; // no position is given: centred on the screen, or where the system puts it
    bool visible { true };
    bool created_by_shell_at_start { true };
    bool shell_takes_file_drops { true }; // off: drag-and-drop events reach the page unchanged
    bool resizable { true };
    bool maximizable { true };
    bool minimizable { true };
    bool closable { true };
    bool decorations { true };
    bool shadow { true };
    bool focus_when_created { true };
    bool focusable { true };
    bool fullscreen { false };
    bool maximized { false };
    bool transparent { false };
    // What the web view shows where its page has not drawn yet, such as before the page's first paint; none
    // leaves the web view's own (white).
    std::optional<RgbColor> background;
    bool always_on_top { false };
    bool always_on_bottom { false };
    bool on_all_workspaces { false };
    bool skip_taskbar { false };
    bool content_protected { false };
    bool zoom_hotkeys { false };
    bool private_browsing { false };
    bool javascript { true };
};

}
