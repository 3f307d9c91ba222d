// Decodes a PNG into straight RGBA pixels and writes the C++ source of default_window_icon(), so the program
// carries its picture ready to hand to the shell, with no image decoder of its own.
// Usage: embed_icon <input.png> <output.cpp>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Pixels {
    unsigned width { 0 };
    unsigned height { 0 };
    std::vector<unsigned char> rgba;
};

bool decode(const char* path, Pixels& pixels, std::string& error)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        error = image.message;
        return false;
    }
    // Straight (not premultiplied) 8-bit RGBA, whatever the file stores.
    image.format = PNG_FORMAT_RGBA;
    pixels.width = image.width;
    pixels.height = image.height;
    pixels.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.rgba.data(), 0, nullptr)) {
        error = image.message;
        return false;
    }
    return true;
}

std::string source_of(const Pixels& pixels)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string source = "// Generated at build time by embed_icon from the packaging icon; do not edit.\n"
                         "#include \"lib/default_window_icon.h\"\n\nnamespace kelvor {\n\n"
                         "WindowIcon default_window_icon()\n{\n    static const unsigned char rgba[] = {";
    source.reserve(source.size() + pixels.rgba.size() * 6);
    for (std::size_t index = 0; index < pixels.rgba.size(); ++index) {
        source += index % 24 == 0 ? "\n        0x" : " 0x";
        source += digits[pixels.rgba[index] >> 4];
        source += digits[pixels.rgba[index] & 15];
        source += ',';
    }
    source += "\n    };\n    return WindowIcon { " + std::to_string(pixels.width) + ", " + std::to_string(pixels.height)
        + ", { reinterpret_cast<const std::byte*>(rgba), sizeof rgba } };\n}\n\n}\n";
    return source;
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: embed_icon <input.png> <output.cpp>\n");
        return 1;
    }
    Pixels pixels;
    std::string error;
    if (!decode(argv[1], pixels, error)) {
        std::fprintf(stderr, "embed_icon: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output << source_of(pixels);
    output.close();
    if (!output) {
        std::fprintf(stderr, "embed_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
