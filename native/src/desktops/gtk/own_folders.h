#pragma once

#include "util/result.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

namespace kelvor::gtk {

// The program's folder in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache, joined with the
// application identifier), made where it is missing and narrowed to this user where it is not: it holds the
// web view's site data and cache and the tray icon's picture, none of which other users may read, whatever
// the umask. The error names the folder and the system's error.
[[nodiscard]] Result<std::filesystem::path> own_cache_folder(const std::string& identifier);

// A web context whose site data and cache lie in `cache_folder`/web-view/, each in a folder of this user's
// alone. Without that folder, the context keeps them in memory: never in a folder that others may read.
WebKitWebContext* new_web_context(const Result<std::filesystem::path>& cache_folder);

}
