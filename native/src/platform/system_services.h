#pragma once

#include "platform/autostart.h"
#include "util/result.h"

#include <string>

// The system's own opener and start-at-login entries, as each platform folder implements them. The rest of
// the program calls opener.h and autostart.h, which hand these calls to a test's stand-in when one is set.
namespace kelvor::platform::system {

[[nodiscard]] Result<void> open_url(const std::string& address);
[[nodiscard]] Result<void> open_path(const std::string& path);
[[nodiscard]] Result<bool> autostart_enabled(const std::string& identifier);
[[nodiscard]] Result<void> enable_autostart(const AutostartEntry& entry);
[[nodiscard]] Result<void> disable_autostart(const std::string& identifier);

}
