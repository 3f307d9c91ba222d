#pragma once

#include "util/result.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kelvor {

// Appends the C++ definition of a function-local array `name` that holds the bytes:
// "    static const unsigned char name[] = { 0x.., ... };", 24 bytes to a line.
void append_byte_array(std::string& source, std::string_view name, std::span<const std::byte> bytes);

// Writes a generated source beside its place and renames it over it, so an interrupted build never leaves
// half a file behind.
[[nodiscard]] Result<void> write_generated_file(const std::filesystem::path& path, const std::string& content);

}
