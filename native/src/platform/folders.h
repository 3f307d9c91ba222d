#pragma once

#include "util/result.h"

#include <array>
#include <filesystem>
#include <string_view>

namespace kelvor::platform {

// The folder that holds this user's data for the program whose application identifier is `identifier` (the
// per-user application-data folder joined with it), or why the system names no such folder. The folder may
// not exist yet.
[[nodiscard]] Result<std::filesystem::path> app_data_folder(std::string_view identifier);

// The user's temporary folder.
std::filesystem::path temp_folder();

// A path in a fixed buffer, so that a crash handler can hold one without touching the heap.
struct FixedPath {
    std::array<char, 4096> text {}; // Zero-terminated; empty when the path did not fit.
    bool empty() const { return text[0] == '\0'; }
};

// The path of the file `name` in the user's temporary folder, built without the heap; empty when the
// path does not fit the buffer.
FixedPath temp_file_path(std::string_view name) noexcept;

}
