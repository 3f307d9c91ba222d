#include "util/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvor {
namespace {

// Every text that nlohmann's parser reads gives the same value here, with the same kind of number.
TEST(JsonReader, ReadsWhatNlohmannReads)
{
    const std::string_view texts[] = {
        "null",
        "true",
        "false",
        "0",
        "-0",
        "123",
        "-123",
        "18446744073709551615",
        "18446744073709551616", // Too large for an integer: a floating-point number.
        "-9223372036854775808",
        "-9223372036854775809",
        "1.5",
        "-1.5e3",
        "1E+2",
        "1e-2",
        R"("")",
        R"("a\"b\\c\/d\b\f\n\r\t")",
        R"("\u0000\u001f")",
        R"("\u00e9\u20AC\ud83d\ude00")",
        "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"",
        "[]",
        "[1,[2,[3,[]]]]",
        "{}",
        R"({"a":{"b":[true,null,"c"]},"":0})",
        R"({"a":1,"a":2})",
        " \t\n\r[ 1 , {\"x\" : \"y\" } ]\n",
    };
    for (auto text : texts) {
        SCOPED_TRACE(text);
        auto ours = read_json(text);
        ASSERT_TRUE(ours.has_value()) << ours.error();
        auto theirs = nlohmann::json::parse(text);
        EXPECT_EQ(*ours, theirs);
        EXPECT_EQ(ours->type(), theirs.type());
        EXPECT_EQ(ours->dump(), theirs.dump());
    }
}

TEST(JsonReader, RefusesWhatIsNoJsonAndSaysWhere)
{
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    const Case cases[] = {
        { "", "the text ends where a value should be at byte 0" },
        { "[", "the text ends where a value should be at byte 1" },
        { "[1,]", "expected a value at byte 3" },
        { "[1 2]", "expected \",\" or \"]\" after an array item at byte 3" },
        { R"({"a"})", "expected \":\" after a key at byte 4" },
        { R"({"a":1,})", "expected a key in quotes at byte 7" },
        { "{,}", "expected a key in quotes at byte 1" },
        { R"({"a":1 "b":2})", "expected \",\" or \"}\" after an object member at byte 7" },
        { "01", "a number with a leading zero at byte 0" },
        { "-", "expected a value at byte 0" },
        { "1.", "expected a digit after \".\" at byte 2" },
        { ".5", "expected a value at byte 0" },
        { "1e", "expected a digit in an exponent at byte 2" },
        { "+1", "expected a value at byte 0" },
        { "NaN", "expected a value at byte 0" },
        { "tru", "expected a value at byte 0" },
        { "'a'", "expected a value at byte 0" },
        { "[1] 2", "text follows the value at byte 4" },
        { R"("abc)", "the text ends inside a string at byte 4" },
        { R"("\x")", "an unknown escape at byte 1" },
        { R"("\u12")", "a \\u escape needs four hex digits at byte 5" },
        { R"("\u12)", "the text ends inside a \\u escape at byte 5" },
        // Half of a UTF-16 surrogate pair has no UTF-8 form.
        { R"("ab\ud800")", "a lone UTF-16 surrogate \\ud800 at byte 3" },
        { R"("\udc00\ud800")", "a lone UTF-16 surrogate \\udc00 at byte 1" },
        { R"("\ud800\u0041")", "a lone UTF-16 surrogate \\ud800 at byte 1" },
        { R"("\ud800\ud800")", "a lone UTF-16 surrogate \\ud800 at byte 1" },
        // Bytes that are not UTF-8: a stray byte, an encoded surrogate, an overlong form, a cut sequence.
        { "\"\xff\"", "bytes that are not UTF-8 inside a string at byte 1" },
        { "\"a\xed\xa0\x80\"", "bytes that are not UTF-8 inside a string at byte 2" },
        { "\"\xc0\xaf\"", "bytes that are not UTF-8 inside a string at byte 1" },
        { "\"\xe2\x82\"", "bytes that are not UTF-8 inside a string at byte 1" },
        { "\"a\nb\"", "a control character inside a string at byte 2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each of these is refused by nlohmann's parser as well.
        EXPECT_FALSE(nlohmann::json::accept(c.text));
        auto value = read_json(c.text);
        ASSERT_FALSE(value.has_value()) << value->dump();
        EXPECT_EQ(value.error(), c.error);
    }
}

TEST(JsonReader, RefusesWhatNlohmannWouldBendIntoAnotherValue)
{
    // A double cannot hold these; nlohmann's parser reads them as infinite, which it then writes as null.
    EXPECT_EQ(read_json("1e400").error(), "a number beyond the range of a double at byte 0");
    EXPECT_EQ(read_json("[-1e999]").error(), "a number beyond the range of a double at byte 1");
}

TEST(JsonReader, BoundsTheNesting)
{
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(read_json(nested(512)).has_value());
    EXPECT_EQ(read_json(nested(513)).error(), "values nested more than 512 deep at byte 512");
    std::string members;
    for (int index = 0; index < 100000; ++index)
        members += R"({"a":)";
    EXPECT_EQ(read_json(members).error(), "values nested more than 512 deep at byte 2560");
}

TEST(JsonReader, ReadsAnObjectMemberByMember)
{
    JsonReader reader { R"( {"a": [1], "b" : {"c":"d"}} )" };
    ASSERT_TRUE(reader.at_object());
    ASSERT_TRUE(reader.enter_object());
    EXPECT_EQ(reader.next_key().value(), "a");
    EXPECT_EQ(reader.value().value(), nlohmann::json::parse("[1]"));
    EXPECT_EQ(reader.next_key().value(), "b");
    // The member's value may itself be read member by member.
    ASSERT_TRUE(reader.enter_object());
    EXPECT_EQ(reader.next_key().value(), "c");
    EXPECT_EQ(reader.value().value(), "d");
    EXPECT_EQ(reader.next_key().value(), std::nullopt);
    EXPECT_EQ(reader.next_key().value(), std::nullopt);
    EXPECT_TRUE(reader.finish());
}

// A string of many megabytes with escapes spread through it comes out whole.
TEST(JsonReader, ReadsLongStringsWithEscapes)
{
    std::string expected;
    std::string text = "\"";
    for (int index = 0; index < 100000; ++index) {
        expected += "data:AAAA+/=\"\\\xc3\xa9\xf0\x9f\x98\x80";
        text += "data:AAAA+/=\\\"\\\\\\u00e9\\ud83d\\ude00";
    }
    text += "\"";
    auto value = read_json(text);
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(value->get_ref<const std::string&>(), expected);
}

// Plain bytes are taken many at a time: a byte that is not plain is still found wherever it stands in a long
// run, with the same value or the same error (and its byte) as when it stands alone.
TEST(JsonReader, FindsEachKindOfByteAnywhereInALongPlainRun)
{
    struct Kind {
        std::string_view in_text;
        std::string_view in_value; // Empty: the text is refused.
        std::string_view error;
    };
    const Kind kinds[] = {
        { "\\\"", "\"", "" },
        { "\\\\", "\\", "" },
        { "\xc3\xa9", "\xc3\xa9", "" },
        { "\x7f", "\x7f", "" },
        { " ", " ", "" },
        { "\x1f", "", "a control character inside a string" },
        { "\n", "", "a control character inside a string" },
        { "\xff", "", "bytes that are not UTF-8 inside a string" },
        { "\x80", "", "bytes that are not UTF-8 inside a string" },
    };
    const std::string plain(40, 'A');
    for (const auto& kind : kinds) {
        for (std::size_t at = 0; at <= plain.size(); ++at) {
            SCOPED_TRACE(std::string(kind.in_text) + " at " + std::to_string(at));
            const std::string text = "\"" + plain.substr(0, at) + std::string(kind.in_text) + plain.substr(at) + "\"";
            auto value = read_json(text);
            if (kind.in_value.empty()) {
                ASSERT_FALSE(value.has_value());
                EXPECT_EQ(value.error(), std::string(kind.error) + " at byte " + std::to_string(at + 1));
                continue;
            }
            ASSERT_TRUE(value.has_value()) << value.error();
            EXPECT_EQ(value->get_ref<const std::string&>(),
                plain.substr(0, at) + std::string(kind.in_value) + plain.substr(at));
        }
    }
    // A string whose closing quote is missing ends inside the string, wherever the text ends.
    for (std::size_t length = 0; length <= plain.size(); ++length)
        EXPECT_EQ(read_json("\"" + plain.substr(0, length)).error(),
            "the text ends inside a string at byte " + std::to_string(length + 1));
}

}
}
