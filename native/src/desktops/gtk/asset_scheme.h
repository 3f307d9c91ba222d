#pragma once

#include "config/packaged_config.h"

#include <webkit2/webkit2.h>

namespace kelvor::gtk {

// Serves the program's own files from the configuration's asset table under the program's scheme
// ("kelvor://app/…"), with the content security policy on every HTML file. `config` must outlive `context`.
void register_asset_scheme(WebKitWebContext* context, const PackagedConfig& config);

}
