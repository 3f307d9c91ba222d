#pragma once

#include "util/fixed_text.h"

#include <cstdint>
#include <string_view>

namespace kelvor::platform {

// The text of a crash's place (see CrashFacts), built without the heap.
using CrashPlace = FixedText<512>;

// Appends where the instruction at `address` lies: the file name (without its folders) of the module loaded at
// `module_base` from `module_path` and the offset from that base, "kelvor+0x1a2b3"; just the address when no
// module holds it (an empty path).
void append_code_place(
    CrashPlace& place, std::string_view module_path, std::uintptr_t module_base, std::uintptr_t address) noexcept;

}
