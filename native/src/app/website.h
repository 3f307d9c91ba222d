#pragma once

#include "util/result.h"

#include <string_view>

namespace kelvor {

// The product's web page.
constexpr std::string_view website_address = "https://kelvor.app";

// The `open_website` command: hands the product's web page to the system's default web handler.
[[nodiscard]] Result<void> open_website();
}
