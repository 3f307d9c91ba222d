#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace kelvor {

// The bytes in standard base64 (RFC 4648 section 4: "+" and "/", padded with "=" to a multiple of four).
std::string base64_encode(std::span<const std::byte> bytes);

}
