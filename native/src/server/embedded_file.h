#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace kelvor {

// One file built into the program: its name relative to the folder it came from, and its bytes.
struct EmbeddedFile {
    std::string_view name;
    std::span<const std::byte> bytes;
};

// The phone page's files (phone.html, phone.css, sign.js, phone.js, icon.png), byte for byte.
const std::vector<EmbeddedFile>& phone_files();

}
