#include "util/json_string.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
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

// The ASCII form is what the JSON library writes with `ensure_ascii` and its replacing error handler, for
// valid UTF-8 and for every kind of broken sequence, so the page reads the same text through either.
TEST(JsonString, AsciiFormIsTheLibrarysForAnyBytes)
{
    const std::string cases[] = {
        "",
        "plain \"quoted\" back\\slash\n\x7f",
        "Gr\xc3\xbc\xc3\x9f"
        "e \xe2\x9c\xb3\xef\xb8\x8f \xf0\x9f\x93\x8b", // two, three and four bytes: a pair beyond U+FFFF
        "line\xe2\x80\xa8separators\xe2\x80\xa9", // U+2028 and U+2029, which end a line in older scripts
        "lone \x80 continuation, \xff, a cut \xe2\x9c sequence and a cut one at the end \xf0\x9f\x93",
        "overlong \xc0\xaf, surrogate \xed\xa0\x80, beyond \xf4\x90\x80\x80",
        std::string("nul \0 inside", 12),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
        EXPECT_EQ(ascii_json_string(text),
            nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
    }
    // Random bytes, mostly beyond ASCII, find the cases the table does not name.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20'000; ++round) {
        std::string text(round % 12, ' ');
        for (auto& character : text)
            character = static_cast<char>(byte(random) | (round % 3 == 0 ? 0 : 0x80));
        const auto expected = nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
        ASSERT_EQ(ascii_json_string(text), expected) << "for " << expected;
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
