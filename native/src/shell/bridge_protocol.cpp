#include "shell/bridge_protocol.h"

#include "util/base64.h"
#include "util/embedded_file.h"
#include "util/json_reader.h"
#include "util/json_string.h"

#include <utility>
#include <vector>

namespace kelvor {

const std::vector<EmbeddedFile>& bridge_script_files();

namespace {

std::string unreadable_call(std::string_view reason)
{
    return "the call could not be read: " + std::string(reason);
}

// The call's arguments; null stands for none. An object is read member by member, so that a value that
// cannot be read is named by its key, as an argument that the command cannot take; any other value passes
// unchanged, and the command's own check names what is wrong with it.
Result<nlohmann::json> read_args(JsonReader& reader, const std::optional<std::string>& command)
{
    if (!reader.at_object()) {
        auto value = reader.value();
        if (!value)
            return fail(unreadable_call(value.error()));
        return value->is_null() ? nlohmann::json::object() : std::move(*value);
    }
    auto args = nlohmann::json::object();
    (void)reader.enter_object(); // Cannot fail: the reader stands at an object.
    while (true) {
        auto key = reader.next_key();
        if (!key)
            return fail(unreadable_call(key.error()));
        if (!*key)
            return args;
        auto value = reader.value();
        if (!value && command)
            return fail("invalid args `" + **key + "` for command `" + *command + "`: " + value.error());
        if (!value)
            return fail(unreadable_call(value.error()));
        args[std::move(**key)] = std::move(*value);
    }
}

std::string_view script_text()
{
    const auto& file = bridge_script_files().front();
    return { reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size() };
}

}

tl::expected<BridgeMessage, BridgeMessageFault> parse_bridge_message(std::string_view text)
{
    JsonReader reader { text };
    std::optional<std::uint64_t> id;
    std::optional<std::string> name;
    auto args = nlohmann::json::object();
    auto fault = [&](std::string why) { return tl::make_unexpected(BridgeMessageFault { id, std::move(why) }); };
    // 1. The members in the order they come, so that the number, which the page's script writes first,
    //    is known when anything after it turns out to be unreadable.
    if (!reader.enter_object())
        return fault("the call is not a JSON object");
    while (true) {
        auto key = reader.next_key();
        if (!key)
            return fault(unreadable_call(key.error()));
        if (!*key)
            break;
        if (**key == "args") {
            auto read = read_args(reader, name);
            if (!read)
                return fault(std::move(read).error());
            args = std::move(*read);
            continue;
        }
        auto value = reader.value();
        if (!value)
            return fault(unreadable_call(value.error()));
        if (**key == "id")
            id = value->is_number_unsigned() ? std::optional(value->get<std::uint64_t>()) : std::nullopt;
        else if (**key == "name")
            name = value->is_string() ? std::optional(std::move(value->get_ref<std::string&>())) : std::nullopt;
    }
    // 2. Nothing may follow, and a call needs its number and its command's name.
    if (auto end = reader.finish(); !end)
        return fault(unreadable_call(end.error()));
    if (!id)
        return fault("the call has no number");
    if (!name)
        return fault("the call names no command");
    return BridgeMessage { *id, std::move(*name), std::move(args) };
}

std::optional<CommandCall> read_bridge_call(std::string_view text, WindowHandle window, std::string page_address,
    std::function<void(std::vector<std::string> scripts)> send_answer)
{
    // Only a message whose number could not be read is dropped: the page's script numbers every call and
    // writes the number first, so no call of its own is waiting for an answer under a number that is not
    // there.
    auto message = parse_bridge_message(text);
    auto id = message ? std::optional(message->id) : message.error().id;
    if (!id)
        return std::nullopt;
    CommandReply reply([send_answer = std::move(send_answer), id = *id](
                           const CommandAnswer& answer) { send_answer(bridge_answer_scripts(id, answer)); });
    if (!message) {
        reply.reject(std::move(message.error().text));
        return std::nullopt;
    }
    return CommandCall { std::move(message->name), std::move(message->args), std::move(window), std::move(page_address),
        std::move(reply) };
}

std::string bridge_user_script(std::string_view global_name, std::string_view channel)
{
    std::string script(script_text());
    while (!script.empty() && (script.back() == '\n' || script.back() == ' '))
        script.pop_back();
    return script + "(window, " + ascii_json_string(global_name) + ", " + std::string(channel) + ");\n";
}

std::string bridge_answer_script(std::uint64_t id, const CommandAnswer& answer)
{
    // Written into one buffer of about its size: a deck's answer is tens of megabytes, and every further
    // copy of it would hold the loop again. Texts go as JSON string literals in ASCII alone, which are also
    // valid script: line and paragraph separators travel escaped, and bytes that are not UTF-8 arrive as
    // U+FFFD rather than failing the answer.
    std::string script;
    script.reserve(answer.text.size() + answer.bytes.size() / 3 * 4 + 64);
    script += "window.__kelvorAnswer(";
    script += std::to_string(id);
    switch (answer.kind) {
    case CommandAnswer::Kind::Json:
        script += ", \"json\", ";
        append_ascii_json_string(answer.text, script);
        break;
    case CommandAnswer::Kind::Text:
        script += ", \"text\", ";
        append_ascii_json_string(answer.text, script);
        break;
    case CommandAnswer::Kind::Bytes:
        script += ", \"bytes\", \"";
        script += base64_encode(answer.bytes);
        script += '"';
        break;
    case CommandAnswer::Kind::Error:
        script += ", \"error\", ";
        append_ascii_json_string(answer.text, script);
        break;
    }
    script += ");";
    return script;
}

std::vector<std::string> bridge_answer_scripts(std::uint64_t id, const CommandAnswer& answer)
{
    const bool has_text = answer.kind == CommandAnswer::Kind::Json || answer.kind == CommandAnswer::Kind::Text;
    if (!has_text || answer.text.size() <= answer_piece_bytes)
        return { bridge_answer_script(id, answer) };
    // Each piece ends just after a byte of plain ASCII: it is then whole UTF-8, and escapes to the characters
    // that the whole text would give there, even where the text is not UTF-8.
    std::vector<std::string> scripts;
    std::string_view rest = answer.text;
    while (rest.size() > answer_piece_bytes) {
        auto end = answer_piece_bytes;
        while (end < rest.size() && static_cast<unsigned char>(rest[end - 1]) >= 0x80)
            ++end;
        auto piece = rest.substr(0, end);
        rest.remove_prefix(end);
        std::string script;
        script.reserve(piece.size() + 64);
        script += "window.__kelvorAnswerPiece(";
        script += std::to_string(id);
        script += ", ";
        append_ascii_json_string(piece, script);
        script += ");";
        scripts.push_back(std::move(script));
    }
    scripts.push_back(bridge_answer_script(id, CommandAnswer { answer.kind, std::string(rest), {} }));
    return scripts;
}

}
