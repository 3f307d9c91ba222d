#include "shell/bridge_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvor {
namespace {

TEST(BridgeMessage, ReadsCalls)
{
    struct Case {
        std::string_view text;
        std::uint64_t id;
        std::string_view name;
        std::string_view args; // The arguments as compact JSON.
    };
    const Case cases[] = {
        { R"({"id":1,"name":"load","args":{}})", 1, "load", "{}" },
        { R"({"id":7,"name":"set_autostart","args":{"on":true}})", 7, "set_autostart", R"({"on":true})" },
        // No arguments, or null, read as an empty object.
        { R"({"id":2,"name":"status"})", 2, "status", "{}" },
        { R"({"id":2,"name":"status","args":null})", 2, "status", "{}" },
        // Arguments of another type pass unchanged: the command's own check names what is wrong.
        { R"({"id":3,"name":"publish","args":[1]})", 3, "publish", "[1]" },
        { R"({"id":18446744073709551615,"name":"x"})", 18446744073709551615u, "x", "{}" },
        // Members in any order, white space anywhere, unknown members skipped, the last of a repeated key.
        { " {\"args\" : {\"a\":1, \"a\":2} ,\n\"extra\":[{}],\"name\":\"x\", \"id\":5}\t", 5, "x", R"({"a":2})" },
        // Strings as the page's JSON.stringify writes them: escapes, a surrogate pair, UTF-8 as it stands.
        { R"({"id":4,"name":"publish","args":{"deck":"{\"a\":\"\\u00e9\/\n\ud83d\ude00\"}","view":"é😀"}})", 4,
            "publish", R"({"deck":"{\"a\":\"\\u00e9/\n😀\"}","view":"é😀"})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto message = parse_bridge_message(c.text);
        ASSERT_TRUE(message.has_value()) << message.error().text;
        EXPECT_EQ(message->id, c.id);
        EXPECT_EQ(message->name, c.name);
        EXPECT_EQ(message->args.dump(), c.args);
    }
}

// A message that is no call fails; when its number was read before the fault, the fault carries it, so
// that the bridge can still answer the page's call with the fault's text.
TEST(BridgeMessage, MalformedMessagesKeepTheNumberReadBeforeTheFault)
{
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> id;
        std::string_view answer;
    };
    const Case cases[] = {
        // A lone UTF-16 surrogate, escaped as the page's JSON.stringify writes it, cannot become UTF-8.
        { R"({"id":9,"name":"test_action","args":{"kind":"pc-text","value":"a\ud83d"}})", 9,
            "invalid args `value` for command `test_action`: a lone UTF-16 surrogate \\ud83d at byte 64" },
        { R"({"id":9,"name":"test_action","args":{"kind":"\udc00b","value":""}})", 9,
            "invalid args `kind` for command `test_action`: a lone UTF-16 surrogate \\udc00 at byte 45" },
        { R"({"id":9,"name":"publish","args":{"actions":[{"id":"a","kind":"k","value":"\ud800\u0041"}]}})", 9,
            "invalid args `actions` for command `publish`: a lone UTF-16 surrogate \\ud800 at byte 74" },
        { R"({"id":9,"name":"x\ud800","args":{}})", 9,
            "the call could not be read: a lone UTF-16 surrogate "
            "\\ud800 at byte 17" },
        // Bytes that are not UTF-8, a raw control character, a broken escape, a bad number, a bad key.
        { "{\"id\":10,\"name\":\"download\",\"args\":{\"url\":\"\xff\"}}", 10,
            "invalid args `url` for command `download`: bytes that are not UTF-8 inside a string at byte 42" },
        { "{\"id\":10,\"name\":\"download\",\"args\":{\"url\":\"a\nb\"}}", 10,
            "invalid args `url` for command `download`: a control character inside a string at byte 43" },
        { R"({"id":10,"name":"download","args":{"url":"\x"}})", 10,
            "invalid args `url` for command `download`: an unknown escape at byte 42" },
        { R"({"id":10,"name":"download","args":{"url":"\u12"}})", 10,
            "invalid args `url` for command `download`: a \\u escape needs four hex digits at byte 46" },
        { R"({"id":10,"name":"set_autostart","args":{"on":tru}})", 10,
            "invalid args `on` for command `set_autostart`: expected a value at byte 45" },
        { R"({"id":10,"name":"set_autostart","args":{"on":01}})", 10,
            "invalid args `on` for command `set_autostart`: a number with a leading zero at byte 45" },
        { R"({"id":10,"name":"set_autostart","args":{on:true}})", 10,
            "the call could not be read: expected a key in quotes at byte 40" },
        // The name comes after the arguments here, so the fault cannot name the command.
        { R"({"id":11,"args":{"url":"\udfff"},"name":"download"})", 11,
            "the call could not be read: a lone UTF-16 surrogate \\udfff at byte 24" },
        // Cut short, or followed by more text.
        { R"({"id":12,"name":"publish","args":{"deck":"abc)", 12,
            "invalid args `deck` for command `publish`: the text ends inside a string at byte 45" },
        { R"({"id":12,"name":"load")", 12,
            "the call could not be read: expected \",\" or \"}\" after an object member at byte 22" },
        { R"({"id":12,"name":"load"} x)", 12, "the call could not be read: text follows the value at byte 24" },
        // Read, yet no call: no command name.
        { R"({"id":1})", 1, "the call names no command" },
        { R"({"id":1,"name":5})", 1, "the call names no command" },
        // No number to answer under.
        { R"({"name":"load"})", std::nullopt, "the call has no number" },
        { R"({"id":-1,"name":"load"})", std::nullopt, "the call has no number" },
        { R"({"id":1.5,"name":"load"})", std::nullopt, "the call has no number" },
        { R"({"id":"1","name":"load"})", std::nullopt, "the call has no number" },
        { R"({"id":18446744073709551616,"name":"load"})", std::nullopt, "the call has no number" },
        { R"({"name":"load","args":{"a":"\ud800"},"id":3})", std::nullopt,
            "invalid args `a` for command `load`: a lone UTF-16 surrogate \\ud800 at byte 28" },
        { R"({"id":"\ud800","name":"load"})", std::nullopt,
            "the call could not be read: a lone UTF-16 surrogate \\ud800 at byte 7" },
        { R"([1,"load"])", std::nullopt, "the call is not a JSON object" },
        { R"("load")", std::nullopt, "the call is not a JSON object" },
        { "", std::nullopt, "the call is not a JSON object" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto message = parse_bridge_message(c.text);
        ASSERT_FALSE(message.has_value());
        EXPECT_EQ(message.error().id, c.id);
        EXPECT_EQ(message.error().text, c.answer);
    }
}

// The call that a readable message makes carries where it came from, and its one answer reaches the page as
// the script that settles it under the message's number.
TEST(BridgeCall, AReadableMessageMakesTheCallThatThePageAwaits)
{
    std::vector<std::string> scripts;
    auto call = read_bridge_call(R"({"id":6,"name":"publish","args":{"deck":"d"}})", WindowHandle { "main" },
        "kelvor://localhost/index.html",
        [&](std::vector<std::string> answer) { scripts.insert(scripts.end(), answer.begin(), answer.end()); });
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->name, "publish");
    EXPECT_EQ(call->args.dump(), R"({"deck":"d"})");
    EXPECT_EQ(call->window, WindowHandle { "main" });
    EXPECT_EQ(call->page, "kelvor://localhost/index.html");
    EXPECT_TRUE(scripts.empty()) << "the page is answered only when the command answers";
    call->reply.resolve_json("{}");
    call.reset();
    EXPECT_EQ(scripts, std::vector<std::string> { R"(window.__kelvorAnswer(6, "json", "{}");)" });
}

// A message that makes no call is answered with its fault at once, unless it has no number: then no call of
// the page waits for an answer.
TEST(BridgeCall, AMessageThatMakesNoCallIsAnsweredWithItsFault)
{
    struct Case {
        std::string_view text;
        std::vector<std::string> scripts;
    };
    const Case cases[] = {
        { R"({"id":3})", { R"(window.__kelvorAnswer(3, "error", "the call names no command");)" } },
        { R"({"id":4,"name":"load"} x)",
            { R"(window.__kelvorAnswer(4, "error", "the call could not be read: text follows the value at byte 23");)" } },
        { R"({"name":"load"})", {} },
        { "", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> scripts;
        auto call = read_bridge_call(c.text, WindowHandle { "main" }, "kelvor://localhost/index.html",
            [&](std::vector<std::string> answer) { scripts.insert(scripts.end(), answer.begin(), answer.end()); });
        EXPECT_FALSE(call.has_value());
        EXPECT_EQ(scripts, c.scripts);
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
        { { CommandAnswer::Kind::Text, "{\"deck\":\"ü\u2028\"}\n", {} },
            R"(window.__kelvorAnswer(4, "text", "{\"deck\":\"\u00fc\u2028\"}\n");)" },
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

// The string that a script hands the page: its last argument, a JSON string literal.
std::string literal_of(std::string_view script)
{
    auto start = script.find(", \"", script.find(", ") + 1);
    if (script.starts_with("window.__kelvorAnswerPiece("))
        start = script.find(", ");
    EXPECT_NE(start, std::string_view::npos) << script;
    EXPECT_TRUE(script.ends_with(");")) << script;
    auto literal = script.substr(start + 2, script.size() - start - 4);
    return nlohmann::json::parse(literal).get<std::string>();
}

TEST(BridgeAnswer, ALongTextGoesInPiecesThatJoinToWhatTheWholeScriptCarries)
{
    const auto limit = answer_piece_bytes;
    // A character of four bytes across the first place a piece could end; then characters of two, three and
    // four bytes, and bytes that are no UTF-8, all along; a stretch without any ASCII makes a piece run on to
    // the next plain byte.
    std::string text(limit - 2, 'a');
    text += "\xf0\x9f\x98\x80";
    const std::string_view mixed[]
        = { "a", "\xc3\xbc", "\xe2\x80\xa8", "\xf0\x9f\x98\x80", "\xff", "\xc3", "\"", "\\" };
    for (std::size_t index = 0; text.size() < 3 * limit; ++index)
        text += mixed[(index * 7 + index / 5) % std::size(mixed)];
    text += std::string(limit / 2, '\xe2') + "end";
    struct Case {
        const char* name;
        CommandAnswer answer;
        std::size_t scripts; // At least.
    };
    const Case cases[] = {
        { "a deck's text", { CommandAnswer::Kind::Text, text, {} }, 4 },
        { "a JSON text", { CommandAnswer::Kind::Json, "[\"" + std::string(limit, 'j') + "\"]", {} }, 2 },
        { "a text of the limit goes whole", { CommandAnswer::Kind::Text, std::string(limit, 't'), {} }, 1 },
        { "bytes go whole", { CommandAnswer::Kind::Bytes, {}, std::vector<std::byte>(2 * limit, std::byte { 7 }) }, 1 },
        { "an error goes whole", { CommandAnswer::Kind::Error, std::string(2 * limit, 'e'), {} }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scripts = bridge_answer_scripts(9, c.answer);
        auto whole = bridge_answer_script(9, c.answer);
        ASSERT_GE(scripts.size(), c.scripts);
        if (scripts.size() == 1) {
            EXPECT_EQ(scripts.front(), whole);
            continue;
        }
        EXPECT_LE(scripts.size(), c.answer.text.size() / limit + 1);
        std::string joined;
        for (std::size_t index = 0; index + 1 < scripts.size(); ++index) {
            EXPECT_TRUE(scripts[index].starts_with("window.__kelvorAnswerPiece(9, \"")) << index;
            // Never shorter than the limit: a byte that is no UTF-8 only grows into U+FFFD.
            auto piece = literal_of(scripts[index]);
            EXPECT_GE(piece.size(), limit) << index;
            joined += piece;
        }
        // The last settles the call as the whole script would, with the rest of the text.
        auto settles = whole.substr(0, whole.find(", \"", whole.find(", ") + 1) + 3);
        EXPECT_TRUE(scripts.back().starts_with(settles)) << settles;
        joined += literal_of(scripts.back());
        EXPECT_EQ(joined, literal_of(whole));
    }
}

TEST(BridgeUserScript, CallsTheInstallerWithTheGlobalAndTheShellsChannel)
{
    auto script = bridge_user_script("KvBridge", "window.shellChannel");
    EXPECT_TRUE(script.ends_with("})(window, \"KvBridge\", window.shellChannel);\n")) << script;
}

}
}
