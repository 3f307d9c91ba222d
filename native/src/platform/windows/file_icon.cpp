#include "platform/file_icon.h"

namespace kelvor::platform {

// The shell item image factory comes with the Windows shell.
Result<IconImage> load_item_icon(const std::string&, std::uint32_t)
{
    return fail("File icons are not supported here yet");
}

std::string no_icon_message()
{
    return "Windows has no icon for that";
}

void set_icon_theme_choice(IconThemeChoice) { }

}
