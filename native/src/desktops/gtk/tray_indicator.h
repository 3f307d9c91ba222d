#pragma once

#include "shell/shell.h"

#include <filesystem>
#include <string>

namespace kelvor::gtk {

// Shows the tray icon as an Ayatana AppIndicator named `identifier`. The indicator reports no clicks,
// only its menu; its secondary activation (a middle click, on most panels) chooses the first menu item.
// The icon's picture is written as a PNG into `icon_folder`, where the panel reads it. The indicator stays
// until the process ends. Main thread.
[[nodiscard]] Result<void> show_tray_indicator(Shell& shell, const TraySettings& settings,
    const std::string& identifier, const std::filesystem::path& icon_folder);

}
