#pragma once

#include "platform/icon_image.h"

#include <optional>

namespace kelvor::platform {

// The number of the icon group that a Windows program carries as its own icon: the system looks for an
// application's icon under it.
inline constexpr unsigned application_icon_resource = 32512;

// The program's own picture as the system should show it for the application, in straight RGBA: on Windows the
// executable's icon `application_icon_resource` at the system's icon size; elsewhere the picture that the build
// embedded. None when the program carries no icon that can be read as 32-bit pixels.
std::optional<IconImage> application_icon();

}
