#pragma once

#include "util/result.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace kelvor {

// The full path of the file `name` in the user's data folder, or why the system names no data folder.
[[nodiscard]] Result<std::filesystem::path> app_file_path(std::string_view name);

// The temporary file beside `path` that write_file_atomically writes first: the file name's extension
// replaced by "part" ("deck.json" gives "deck.part"), or ".part" appended to a name without one.
std::filesystem::path temporary_path_for(const std::filesystem::path& path);

// Replaces the file at `path` with `bytes`, or leaves it as it was: writes the temporary file, flushes
// it to the disk and renames it over the target. Creates the missing folders first. The file, like the
// folders created here, is readable by this user only. The error is the system error text of the step
// that failed; a temporary file may then remain, and is emptied and reused by the next write.
[[nodiscard]] Result<void> write_file_atomically(const std::filesystem::path& path, std::span<const std::byte> bytes);

// Makes a new 32-byte pairing key, stores it in "key.txt" as 64 lower-case hex digits and answers it.
[[nodiscard]] Result<std::vector<std::byte>> new_pairing_key();

// The pairing key stored in "key.txt"; when that file is missing or holds no valid key, a new key from
// new_pairing_key. Fails only when a new key is needed and cannot be made or stored.
[[nodiscard]] Result<std::vector<std::byte>> load_pairing_key();

}
