#pragma once

#include "app/app.h"
#include "util/result.h"

namespace kelvor {

// The `new_pairing` command: a new pairing key, stored in "key.txt" and then given to the phone server,
// so that only phones with the new key are heard from. When the key cannot be stored the server keeps
// the old one and the running pairing goes on.
[[nodiscard]] Result<void> new_pairing(App& app);

}
