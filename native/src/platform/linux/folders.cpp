#include "platform/folders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kelvor::platform {

namespace {

// The value of an environment variable when it is set to an absolute path; relative values are
// ignored, as they would put the user's files wherever the program happens to be started.
const char* absolute_path_variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

// The temporary folder's text, found without the heap: TMPDIR when it is set, else /tmp.
const char* temp_folder_text()
{
    const char* value = std::getenv("TMPDIR");
    return value != nullptr && value[0] != '\0' ? value : "/tmp";
}

}

Result<std::filesystem::path> app_data_folder(std::string_view identifier)
{
    if (const char* data_home = absolute_path_variable("XDG_DATA_HOME"))
        return std::filesystem::path(data_home) / identifier;
    if (const char* home = absolute_path_variable("HOME"))
        return std::filesystem::path(home) / ".local" / "share" / identifier;
    return fail("The system names no folder for application data: neither XDG_DATA_HOME nor HOME is set to an "
                "absolute path");
}

std::filesystem::path temp_folder()
{
    return temp_folder_text();
}

FixedPath temp_file_path(std::string_view name) noexcept
{
    FixedPath path;
    std::string_view folder = temp_folder_text();
    bool needs_separator = !folder.ends_with('/');
    std::size_t length = folder.size() + (needs_separator ? 1 : 0) + name.size();
    if (length >= path.text.size())
        return path;
    char* end = std::copy(folder.begin(), folder.end(), path.text.data());
    if (needs_separator)
        *end++ = '/';
    end = std::copy(name.begin(), name.end(), end);
    *end = '\0';
    return path;
}

}
