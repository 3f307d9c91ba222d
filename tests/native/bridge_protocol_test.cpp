#include "shell/bridge_protocol.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(BridgeMessage, ReadsCallsAndRefusesWhatIsNoCall)
{
    struct Case {
        std::string_view text;
        bool accepted;
        std::uint64_t id;
        std::string_view name;
        std::string_view args; // The arguments as compact JSON.
    };
    const Case cases[] = {
        { R"({"id":1,"name":"load","args":{}})", true, 1, "load", "{}" },
        { R"({"id":7,"name":"set_autostart","args":{"on":true}})", true, 7, "set_autostart", R"({"on":true})" },
        // No arguments, or null, read as an empty object.
        { R"({"id":2,"name":"status"})", true, 2, "status", "{}" },
        { R"({"id":2,"name":"status","args":null})", true, 2, "status", "{}" },
        // Arguments of another type pass unchanged: the command's own check names what is wrong.
        { R"({"id":3,"name":"publish","args":[1]})", true, 3, "publish", "[1]" },
        { R"({"id":18446744073709551615,"name":"x"})", true, 18446744073709551615u, "x", "{}" },
        { R"({"name":"load"})", false, 0, "", "" },
        { R"({"id":-1,"name":"load"})", false, 0, "", "" },
        { R"({"id":1.5,"name":"load"})", false, 0, "", "" },
        { R"({"id":"1","name":"load"})", false, 0, "", "" },
        { R"({"id":1,"name":5})", false, 0, "", "" },
        { R"({"id":1})", false, 0, "", "" },
        { R"([1,"load"])", false, 0, "", "" },
        { R"("load")", false, 0, "", "" },
        { R"({"id":1,"name":"load")", false, 0, "", "" },
        { "", false, 0, "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto message = parse_bridge_message(c.text);
        ASSERT_EQ(message.has_value(), c.accepted);
        if (!c.accepted) {
            EXPECT_FALSE(message.error().empty());
            continue;
        }
        EXPECT_EQ(message->id, c.id);
        EXPECT_EQ(message->name, c.name);
        EXPECT_EQ(message->args.dump(), c.args);
    }
}

TEST(BridgeAnswer, CarriesEachFormAsAStringThePageReadsBack)
{
    struct Case {
        CommandAnswer answer;
        std::string_view script;
    };
    const Case cases[] = {
        { { CommandAnswer::Kind::Json, "null", {} }, R"(window.__kelvorAnswer(4, "json", "null");)" },
        { { CommandAnswer::Kind::Json, R"({"link":"http://a/#b"})", {} },
            R"(window.__kelvorAnswer(4, "json", "{\"link\":\"http://a/#b\"}");)" },
        // A JSON text that is not JSON cannot break out of its string; the page's parse refuses it.
        { { CommandAnswer::Kind::Json, "1); alert(2", {} }, R"(window.__kelvorAnswer(4, "json", "1); alert(2");)" },
        { { CommandAnswer::Kind::Bytes, {}, { std::byte { 0 }, std::byte { 0xff }, std::byte { 0x41 } } },
            R"(window.__kelvorAnswer(4, "bytes", "AP9B");)" },
        { { CommandAnswer::Kind::Bytes, {}, {} }, R"(window.__kelvorAnswer(4, "bytes", "");)" },
        { { CommandAnswer::Kind::Error, "Cannot read \"a\"\nb", {} },
            R"(window.__kelvorAnswer(4, "error", "Cannot read \"a\"\nb");)" },
        // Line and paragraph separators end a line in older script engines, so they travel escaped;
        // bytes that are not UTF-8 arrive as U+FFFD rather than failing the answer.
        { { CommandAnswer::Kind::Error,
              "a\xe2\x80\xa8"
              "b\xe2\x80\xa9\xc3\xa9\xff",
              {} },
            R"(window.__kelvorAnswer(4, "error", "a\u2028b\u2029\u00e9\ufffd");)" },
        { { CommandAnswer::Kind::Error, "</script>", {} }, R"(window.__kelvorAnswer(4, "error", "</script>");)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(bridge_answer_script(4, c.answer), c.script);
    }
}

TEST(BridgeUserScript, CallsTheInstallerWithTheGlobalAndTheHandler)
{
    auto script = bridge_user_script("KvBridge");
    EXPECT_TRUE(script.starts_with("// The page side of the command bridge"));
    EXPECT_TRUE(script.ends_with("})(window, \"KvBridge\", window.webkit.messageHandlers.kelvor);\n")) << script;
}

}
}
