#pragma once

#include "actions/run_record.h"
#include "util/result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

// Takes the message arguments of one command call out of its arguments object. A value that cannot be
// taken gives the bridge's argument error, "invalid args `{key}` for command `{command}`: {reason}",
// with "command {command} missing required key {key}" or the JSON type error as the reason.
class CommandArgs {
public:
    // Reads from (and moves texts out of) `args`, which must outlive this object. An arguments value
    // that is not a JSON object has no keys.
    CommandArgs(nlohmann::json& args, std::string_view command);

    // The JSON string under `key`, moved out of the arguments: a deck of many megabytes is not copied.
    [[nodiscard]] Result<std::string> take_string(std::string_view key);
    // The JSON boolean under `key`; the text "true" is no boolean.
    [[nodiscard]] Result<bool> take_boolean(std::string_view key);
    // The JSON array of `Run` under `key`.
    [[nodiscard]] Result<std::vector<Run>> take_runs(std::string_view key);

private:
    // The value under `key`, or the argument error for a missing key.
    Result<nlohmann::json*> find(std::string_view key);
    std::string argument_error(std::string_view key, std::string_view reason) const;

    nlohmann::json& m_args;
    std::string m_command;
};

}
