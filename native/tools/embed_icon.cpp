// Decodes a PNG into straight RGBA pixels and writes the C++ source of default_window_icon(), so the program
// carries its picture ready to hand to the shell, with no image decoder of its own.
// Usage: embed_icon <input.png> <output.cpp>
#include "generated_source.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kelvor {
namespace {

struct Pixels {
    unsigned width { 0 };
    unsigned height { 0 };
    std::vector<std::byte> rgba;
};

[[nodiscard]] Result<Pixels> decode(const char* path)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return fail(std::string(path) + ": " + image.message);
    // Straight (not premultiplied) 8-bit RGBA, whatever the file stores.
    image.format = PNG_FORMAT_RGBA;
    Pixels pixels { image.width, image.height, std::vector<std::byte>(PNG_IMAGE_SIZE(image)) };
    if (!png_image_finish_read(&image, nullptr, pixels.rgba.data(), 0, nullptr))
        return fail(std::string(path) + ": " + image.message);
    return pixels;
}

std::string source_of(const Pixels& pixels)
{
    std::string source = "// Generated at build time by embed_icon from the packaging icon; do not edit.\n"
                         "#include \"config/default_window_icon.h\"\n\nnamespace kelvor {\n\n"
                         "WindowIcon default_window_icon()\n{\n";
    append_byte_array(source, "rgba", pixels.rgba);
    source += "    return WindowIcon { " + std::to_string(pixels.width) + ", " + std::to_string(pixels.height)
        + ", { reinterpret_cast<const std::byte*>(rgba), sizeof rgba } };\n}\n\n}\n";
    return source;
}

[[nodiscard]] Result<void> run(int argc, char** argv)
{
    if (argc != 3)
        return fail("usage: embed_icon <input.png> <output.cpp>");
    TRY_ASSIGN(pixels, decode(argv[1]));
    return write_generated_file(argv[2], source_of(pixels));
}

}
}

int main(int argc, char** argv)
{
    auto result = kelvor::run(argc, argv);
    if (!result) {
        std::fprintf(stderr, "embed_icon: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
