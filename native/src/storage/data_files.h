#pragma once

#include "util/result.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

// The full path of the file `name` in the user's data folder, or why the system names no data folder.
[[nodiscard]] Result<std::filesystem::path> app_file_path(std::string_view name);

// The temporary file beside `path` that write_file_atomically writes first: the file name's extension
// replaced by "part" ("deck.json" gives "deck.part"), or ".part" appended to a name without one.
std::filesystem::path temporary_path_for(const std::filesystem::path& path);

// The error text of a failed operation on the data file or folder at `path`: "{path}: {error}", so that
// the user learns which file it was. `error` is the system error text.
std::string file_error_text(const std::filesystem::path& path, std::string_view error);

// The whole content of the data file at `path`; nothing when there is no such file. The error names
// the path first (file_error_text).
[[nodiscard]] Result<std::optional<std::string>> read_data_file(const std::filesystem::path& path);

// Replaces the file at `path` with `bytes`, or leaves it as it was: writes the temporary file, flushes
// it to the disk and renames it over the target. Creates the missing folders first. The file, like the
// folders created here, is readable by this user only. The error names the folder, temporary file or
// target of the step that failed, then its system error text (file_error_text); the temporary file is
// then removed, so that a failed write leaves nothing behind.
[[nodiscard]] Result<void> write_file_atomically(const std::filesystem::path& path, std::span<const std::byte> bytes);

// Makes a new 32-byte pairing key, stores it in "key.txt" as 64 lower-case hex digits and answers it.
[[nodiscard]] Result<std::vector<std::byte>> new_pairing_key();

// The pairing key stored in "key.txt"; when that file is missing or holds no valid key, a new key from
// new_pairing_key. The data folder and "key.txt" are first made this user's alone when this user owns
// them; a "key.txt" that is a symbolic link, not a regular file or another user's file holds no valid
// key. Fails only when a new key is needed and cannot be made or stored.
[[nodiscard]] Result<std::vector<std::byte>> load_pairing_key();

}
