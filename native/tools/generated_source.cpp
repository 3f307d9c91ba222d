/*
 * Writes the C++ sources that the build tools generate: append_byte_array renders bytes as an
 * array definition, and write_generated_file puts a finished source in place through a temporary
 * file beside it.
 */
#include "generated_source.h"

#include "util/hex.h"

#include <fstream>

namespace kelvor {

void append_byte_array(std::string& source, std::string_view name, std::span<const std::byte> bytes)
{
    // About six characters per byte (" 0x", two digits and a comma), plus room for the opening and
    // closing lines.
    source.reserve(source.size() + bytes.size() * 6 + 64);
    source += "    static const unsigned char ";
    source += name;
    source += "[] = {";
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        source += index % 24 == 0 ? "\n        0x" : " 0x";
        append_hex(bytes.subspan(index, 1), source);
        source += ',';
    }
    source += "\n    };\n";
}

Result<void> write_generated_file(const std::filesystem::path& path, const std::string& content)
{
    auto temporary = path;
    temporary += ".tmp";
    std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
    stream << content;
    stream.close();
    // Testing after close also catches a file that could not be opened or flushed.
    if (!stream)
        return fail("cannot write " + temporary.string());
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error)
        return fail("cannot rename " + temporary.string() + " to " + path.string() + ": " + error.message());
    return {};
}

}
