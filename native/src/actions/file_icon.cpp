/*
 * Asks the platform for an item's icon at 128 pixels, refuses images with a side outside 1 to
 * icon_side_limit or a byte count other than width × height × 4, and writes accepted ones as
 * compact JSON.
 */
#include "actions/file_icon.h"

#include "platform/file_icon.h"

#include <charconv>
#include <utility>

namespace kelvor {
namespace {

bool has_allowed_size(const IconImage& image)
{
    const auto side_fits = [](std::uint32_t side) { return side >= 1 && side <= icon_side_limit; };
    return side_fits(image.width) && side_fits(image.height)
        && image.pixels.size() == std::size_t { image.width } * image.height * 4;
}

void append_decimal(std::string& text, std::uint32_t value)
{
    // Ten digits hold the largest 32-bit value, 4294967295, so to_chars cannot run out of room.
    char digits[10];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    text.append(digits, end);
}

}

Result<IconImage> file_icon_rgba(const std::string& path)
{
    // Why the system had no icon is of no use to the user, who only learns that there is none.
    auto image = platform::load_item_icon(path, requested_icon_side);
    if (!image || !has_allowed_size(*image))
        return fail(platform::no_icon_message());
    return std::move(*image);
}

std::string file_icon_json(const IconImage& image)
{
    std::string text;
    // Four characters per entry covers up to three digits and a comma; longer entries only make
    // the string grow.
    text.reserve(image.pixels.size() * 4 + 32);
    text += '[';
    append_decimal(text, image.width);
    text += ',';
    append_decimal(text, image.height);
    text += ",[";
    for (std::size_t index = 0; index < image.pixels.size(); ++index) {
        if (index != 0)
            text += ',';
        append_decimal(text, image.pixels[index]);
    }
    text += "]]";
    return text;
}

}
