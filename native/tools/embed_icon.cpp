// Decodes a PNG into straight RGBA pixels and writes the C++ source of platform::application_icon() for systems
// whose programs carry no icon of their own, so the program has its picture ready to hand to the shell, with
// no image decoder of its own. Tests name another function, to compare a picture with what the system draws.
// Usage: embed_icon <input.png> <output.cpp> [<function>]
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

std::string source_of(const Pixels& pixels, const std::string& function)
{
    std::string source = "// Generated at build time by embed_icon from the packaging icon; do not edit.\n"
                         "#include \"platform/application_icon.h\"\n\nnamespace kelvor::platform {\n\n"
                         "std::optional<IconImage> "
        + function + "()\n{\n";
    append_byte_array(source, "rgba", pixels.rgba);
    source += "    return IconImage { " + std::to_string(pixels.width) + ", " + std::to_string(pixels.height)
        + ", std::vector<std::uint8_t>(rgba, rgba + sizeof rgba) };\n}\n\n}\n";
    return source;
}

[[nodiscard]] Result<void> run(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
        return fail("usage: embed_icon <input.png> <output.cpp> [<function>]");
    TRY_ASSIGN(pixels, decode(argv[1]));
    return write_generated_file(argv[2], source_of(pixels, argc == 4 ? argv[3] : "application_icon"));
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
