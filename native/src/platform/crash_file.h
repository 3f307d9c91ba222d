#pragma once

#include "platform/folders.h"

#include <span>
#include <string_view>

namespace kelvor::platform {

// Opens the file at `path` for appending (creating it, readable and writable by this user only), writes
// each piece with a write of its own, and closes it. Safe to call from a signal handler: it takes no
// lock and does not touch the heap. Where another user owns what sits at `path` (a temporary folder
// that every user shares), the pieces go beside it to the same name with this user's id before the
// extension ("kelvor-error-1000.log"). A file that cannot be opened, is no regular file of this user or
// is reached through a symbolic link gets nothing; a failed write is ignored.
void append_to_file(const FixedPath& path, std::span<const std::string_view> pieces) noexcept;

}
