#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kelvor {

// One file built into the program: its name relative to the folder it came from, and its bytes.
struct EmbeddedFile {
    std::string_view name;
    std::span<const std::byte> bytes;
};

}
