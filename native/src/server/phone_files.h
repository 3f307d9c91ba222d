#pragma once

#include "util/embedded_file.h"

#include <vector>

namespace kelvor {

// The phone page's files (phone.html, phone.css, sign.js, phone.js, icon.png), byte for byte.
const std::vector<EmbeddedFile>& phone_files();

}
