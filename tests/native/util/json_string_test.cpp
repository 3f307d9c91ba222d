#include "util/json_string.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace kelvor {
namespace {

// Every text reads back as itself, and is written as the JSON library writes it, so a reader of either
// sees the same bytes.
TEST(JsonString, ReadsBackAsTheSameText)
{
    std::string every_control;
    for (char byte = 0; byte < 0x20; ++byte)
        every_control += byte;
    const std::string cases[] = {
        "",
        "plain text",
        "\"quoted\" and back\\slash",
        every_control,
        std::string("nul \0 inside", 12),
        "\x7f delete stays",
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe2\x9c\xb3\xef\xb8\x8f \xf0\x9f\x93\x8b",
        "ends with an escape\n",
        "{\"pages\":[[{\"name\":\"Photo\",\"icon\":\"data:image/png;base64,iVBORw0KGgo=\"}]]}",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(nlohmann::json(text).dump());
        auto written = json_string(text);
        EXPECT_EQ(written, nlohmann::json(text).dump());
        EXPECT_EQ(nlohmann::json::parse(written).get<std::string>(), text);
    }
}

TEST(JsonString, LargeTextWithFewEscapes)
{
    std::string text(5'000'000, 'A');
    text[17] = '"';
    text[4'999'999] = '\n';
    auto written = json_string(text);
    EXPECT_EQ(written.size(), text.size() + 4);
    EXPECT_EQ(nlohmann::json::parse(written).get<std::string>(), text);
}

}
}
