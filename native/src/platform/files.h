#pragma once

#include "util/result.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace kelvor::platform {

// Creates `folder` and every missing folder above it, each readable by this user only; folders that
// exist already are fine and keep their permissions. The error is the system error text.
[[nodiscard]] Result<void> create_folder_chain(const std::filesystem::path& folder);

// Creates or empties the file at `path`, makes it readable and writable by this user only, writes
// `bytes` to it and flushes it to the disk. Something other than a regular file at `path` (a FIFO, a
// device) is refused without waiting for it. The error is the system error text.
[[nodiscard]] Result<void> write_private_file(const std::filesystem::path& path, std::span<const std::byte> bytes);

// Renames `from` to `to`, replacing `to` if it exists, then flushes the folder of `to` so that the new
// name survives a power loss. The error is the system error text of the rename.
[[nodiscard]] Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// The whole content of the file at `path`; nothing when there is no such file; otherwise the system
// error text of the failed step. Something other than a regular file (a FIFO, a device, a folder) is
// refused without waiting for it, with "not a regular file".
[[nodiscard]] Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path);

// The whole content of the regular file at `path` that this user owns, once its permissions are narrowed
// to this user; nothing when there is no such file. The path is opened without following a symbolic link
// and the opened file itself is examined, so what is checked is what is read. A link, something other
// than a regular file, a file of another user or a failed read is an error: the system error text, or
// a short description of what was found.
[[nodiscard]] Result<std::optional<std::string>> read_own_file(const std::filesystem::path& path);

// Narrows the permissions of `folder` to this user when this user owns it. A missing folder, a symbolic
// link or another user's folder is left as it is, and so is a folder whose permissions cannot be changed.
void make_own_folder_private(const std::filesystem::path& folder);

}
