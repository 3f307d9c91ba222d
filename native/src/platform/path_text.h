#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvor::platform {

// The path that a UTF-8 text names. The program's texts are UTF-8, while a path holds the system's own form:
// Linux takes the bytes as they are, Windows reads them as UTF-8 (invalid bytes become U+FFFD, as every other
// text handed to Windows does). A path made from text anywhere in the program is made here, since
// std::filesystem::path would read a narrow text in the ANSI code page on Windows.
std::filesystem::path path_from_utf8(std::string_view text);

// The UTF-8 text of a path, for messages and for the editor. On Windows an unpaired surrogate in a name
// becomes U+FFFD instead of failing.
std::string utf8_from_path(const std::filesystem::path& path);

}
