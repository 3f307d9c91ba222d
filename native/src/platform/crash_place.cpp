#include "platform/crash_place.h"

namespace kelvor::platform {

void append_code_place(
    CrashPlace& place, std::string_view module_path, std::uintptr_t module_base, std::uintptr_t address) noexcept
{
    if (module_path.empty()) {
        place.append_hex(address);
        return;
    }
    // The folders are the user's own and say nothing about the fault; the name alone finds the build's file.
    const auto name_start = module_path.find_last_of("/\\");
    if (name_start != std::string_view::npos)
        module_path.remove_prefix(name_start + 1);
    place.append(module_path).append("+").append_hex(address - module_base);
}

}
