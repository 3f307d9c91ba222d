#include "platform/path_text.h"

#include "platform/windows/wide_text.h"

namespace kelvor::platform {

std::filesystem::path path_from_utf8(std::string_view text)
{
    return std::filesystem::path(to_wide(text));
}

std::string utf8_from_path(const std::filesystem::path& path)
{
    return to_utf8(path.native());
}

}
