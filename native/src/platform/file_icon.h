#pragma once

#include "platform/icon_image.h"
#include "util/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvor::platform {

// The icon that the desktop shows for the item at `path`, drawn at `side` pixels, in straight RGBA. The
// path is used as it stands: not trimmed, never handed to a command interpreter, and not rewritten but for
// Windows reading each "/" as "\". The error says what failed, for a developer; the user gets
// `no_icon_message` instead.
[[nodiscard]] Result<IconImage> load_item_icon(const std::string& path, std::uint32_t side);

// The sentence for an item that has no icon.
std::string no_icon_message();

// Where icons are looked up: the theme's name, and the folders that hold themes. An empty name or list
// means the system's own.
struct IconThemeChoice {
    std::string name;
    std::vector<std::string> search_path;
};

// Sets the theme for the lookups that start after this call. Without a choice, the lookups use the theme
// that the desktop shows, and follow the user when they change it; tests choose one of their own so that
// they do not depend on what the machine has installed.
void set_icon_theme_choice(IconThemeChoice choice);

}
