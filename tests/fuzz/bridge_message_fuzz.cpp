// Feeds arbitrary bytes to the bridge as a message posted by the page, then takes the command arguments
// out of each call that it reads, as the commands do.
//
// Checks against the whole text read as JSON: a call is read exactly when the text is an object whose last
// "id" is an unsigned number and whose last "name" is a string, with those values and the last "args" (an
// empty object for none or null). A refused message keeps the number when the text was readable. Each
// argument is taken as a string, a boolean or a list of actions exactly when its JSON value has that form,
// and a refusal names the key and the command.
#include "actions/run_record.h"
#include "app/command_args.h"
#include "shell/bridge_protocol.h"
#include "util/json_reader.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace kelvor;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

std::optional<std::uint64_t> expected_id(const nlohmann::json& message)
{
    auto found = message.find("id");
    if (found == message.end() || !found->is_number_unsigned())
        return std::nullopt;
    return found->get<std::uint64_t>();
}

std::optional<std::string> expected_name(const nlohmann::json& message)
{
    auto found = message.find("name");
    if (found == message.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

nlohmann::json expected_args(const nlohmann::json& message)
{
    auto found = message.find("args");
    if (found == message.end() || found->is_null())
        return nlohmann::json::object();
    return *found;
}

// What the key's value must be for the list of actions: an array whose every item is three strings in an
// array, or an object whose "id", "kind" and "value" are all there and all strings.
std::optional<std::vector<Run>> expected_runs(const nlohmann::json* value)
{
    if (value == nullptr || !value->is_array())
        return std::nullopt;
    std::vector<Run> runs;
    for (const auto& item : *value) {
        if (item.is_array() && item.size() == 3 && item[0].is_string() && item[1].is_string() && item[2].is_string()) {
            runs.push_back({ item[0].get<std::string>(), item[1].get<std::string>(), item[2].get<std::string>() });
            continue;
        }
        if (!item.is_object())
            return std::nullopt;
        auto id = item.find("id"), kind = item.find("kind"), text = item.find("value");
        if (id == item.end() || kind == item.end() || text == item.end() || !id->is_string() || !kind->is_string()
            || !text->is_string())
            return std::nullopt;
        runs.push_back({ id->get<std::string>(), kind->get<std::string>(), text->get<std::string>() });
    }
    return runs;
}

const nlohmann::json* member(const nlohmann::json& args, const std::string& key)
{
    if (!args.is_object())
        return nullptr;
    auto found = args.find(key);
    return found == args.end() ? nullptr : &*found;
}

template <typename Value>
void check_refusal(const Result<Value>& taken, const std::string& key, const std::string& name)
{
    check(!taken && taken.error().starts_with("invalid args `" + key + "` for command `" + name + "`: "));
}

void check_arguments(BridgeMessage& call)
{
    const nlohmann::json given = call.args;
    CommandArgs args { call.args, call.name };

    auto runs = args.take_runs("actions");
    auto wanted_runs = expected_runs(member(given, "actions"));
    if (wanted_runs)
        check(runs && *runs == *wanted_runs);
    else
        check_refusal(runs, "actions", call.name);

    auto on = args.take_boolean("on");
    const auto* wanted_on = member(given, "on");
    if (wanted_on && wanted_on->is_boolean())
        check(on && *on == wanted_on->get<bool>());
    else
        check_refusal(on, "on", call.name);

    for (const std::string key : { "deck", "view", "kind", "value", "url", "path" }) {
        auto text = args.take_string(key);
        const auto* wanted = member(given, key);
        if (wanted && wanted->is_string())
            check(text && *text == wanted->get<std::string>());
        else
            check_refusal(text, key, call.name);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text { reinterpret_cast<const char*>(data), size };
    auto call = parse_bridge_message(text);
    const auto whole = read_json(text);

    if (!whole || !whole->is_object()) {
        check(!call && !call.error().text.empty());
        return 0;
    }
    const auto id = expected_id(*whole);
    const auto name = expected_name(*whole);
    if (!id || !name) {
        check(!call && call.error().id == id && !call.error().text.empty());
        return 0;
    }
    check(call && call->id == *id && call->name == *name && call->args.dump() == expected_args(*whole).dump());
    check_arguments(*call);
    return 0;
}
