#include "platform/path_text.h"

namespace kelvor::platform {

// A Linux path is bytes, and the program's bytes are UTF-8 already.
std::filesystem::path path_from_utf8(std::string_view text)
{
    return std::filesystem::path(std::string(text));
}

std::string utf8_from_path(const std::filesystem::path& path)
{
    return path.native();
}

}
