#pragma once

#include "util/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kelvor::platform {

// What the system starts at login for one program.
struct AutostartEntry {
    std::string identifier; // Names the entry, so that it is found again: "com.quorvane.kelvor".
    std::string name; // The name the desktop shows for it.
    std::filesystem::path program;
    std::vector<std::string> arguments; // Passed to the program after its own path.
};

// Whether the entry named `identifier` is present and not switched off by the user's desktop.
[[nodiscard]] Result<bool> autostart_enabled(const std::string& identifier);

// Writes the entry, replacing an earlier one of the same identifier.
[[nodiscard]] Result<void> enable_autostart(const AutostartEntry& entry);

// Removes the entry named `identifier`; an entry that is not there is no failure.
[[nodiscard]] Result<void> disable_autostart(const std::string& identifier);

}
