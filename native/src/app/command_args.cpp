/*
 * Reads one command's named arguments out of its JSON: each take finds the key, checks its type
 * and wraps any failure in a message that names both key and command. take_runs keeps the reason
 * that read_runs gave.
 */
#include "app/command_args.h"

#include "util/json_type_error.h"

namespace kelvor {

CommandArgs::CommandArgs(nlohmann::json& args, std::string_view command)
    : m_args(args)
    , m_command(command)
{
}

Result<std::string> CommandArgs::take_string(std::string_view key)
{
    TRY_ASSIGN(value, find(key));
    if (!value->is_string())
        return fail(argument_error(key, invalid_type_text(*value, "a string")));
    // The string is moved out rather than copied, so the argument's JSON is left holding a
    // moved-from string.
    return std::move(value->get_ref<std::string&>());
}

Result<bool> CommandArgs::take_boolean(std::string_view key)
{
    TRY_ASSIGN(value, find(key));
    if (!value->is_boolean())
        return fail(argument_error(key, invalid_type_text(*value, "a boolean")));
    return value->get<bool>();
}

Result<std::vector<Run>> CommandArgs::take_runs(std::string_view key)
{
    TRY_ASSIGN(value, find(key));
    auto runs = read_runs(*value);
    if (!runs)
        return fail(argument_error(key, runs.error()));
    return std::move(*runs);
}

Result<nlohmann::json*> CommandArgs::find(std::string_view key)
{
    // Arguments that are not an object, null for example, report every key as missing.
    if (m_args.is_object()) {
        auto found = m_args.find(key);
        if (found != m_args.end())
            return &*found;
    }
    return fail(argument_error(key, "command " + m_command + " missing required key " + std::string(key)));
}

std::string CommandArgs::argument_error(std::string_view key, std::string_view reason) const
{
    return "invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + std::string(reason);
}

}
