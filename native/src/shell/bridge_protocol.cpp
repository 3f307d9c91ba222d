#include "shell/bridge_protocol.h"

#include "server/embedded_file.h"
#include "util/base64.h"

namespace kelvor {

const std::vector<EmbeddedFile>& bridge_script_files();

namespace {

// A JS string literal for any text. JSON's string form is valid JS; escaping everything beyond ASCII
// keeps U+2028 and U+2029 harmless too, and bytes that are not UTF-8 become U+FFFD instead of failing.
std::string string_literal(std::string_view text)
{
    return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string_view script_text()
{
    const auto& file = bridge_script_files().front();
    return { reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size() };
}

}

Result<BridgeMessage> parse_bridge_message(std::string_view text)
{
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return fail("the call is not a JSON object");
    auto id = message.find("id");
    if (id == message.end() || !id->is_number_unsigned())
        return fail("the call has no number");
    auto name = message.find("name");
    if (name == message.end() || !name->is_string())
        return fail("the call names no command");
    BridgeMessage call { id->get<std::uint64_t>(), name->get<std::string>(), nlohmann::json::object() };
    auto args = message.find("args");
    if (args != message.end() && !args->is_null())
        call.args = std::move(*args);
    return call;
}

std::string bridge_user_script(std::string_view global_name)
{
    std::string script(script_text());
    while (!script.empty() && (script.back() == '\n' || script.back() == ' '))
        script.pop_back();
    return script + "(window, " + string_literal(global_name) + ", window.webkit.messageHandlers."
        + std::string(bridge_handler_name) + ");\n";
}

std::string bridge_answer_script(std::uint64_t id, const CommandAnswer& answer)
{
    std::string kind;
    std::string payload;
    switch (answer.kind) {
    case CommandAnswer::Kind::Json:
        kind = "json";
        payload = string_literal(answer.text);
        break;
    case CommandAnswer::Kind::Bytes:
        kind = "bytes";
        payload = "\"" + base64_encode(answer.bytes) + "\"";
        break;
    case CommandAnswer::Kind::Error:
        kind = "error";
        payload = string_literal(answer.text);
        break;
    }
    return "window.__kelvorAnswer(" + std::to_string(id) + ", \"" + kind + "\", " + payload + ");";
}

}
