#pragma once

#include "util/result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace kelvor {

// One computer-side action of a button: what a press of `id` runs.
struct Run {
    std::string id; // The button's id, matched byte for byte.
    std::string kind; // The action kind ("pc-web", "pc-open", ...); any text is stored.
    std::string value; // The web address, path, shortcut, text or media control name.
    friend bool operator==(const Run&, const Run&) = default;
};

// One `Run` from its JSON form: an object with the string members "id", "kind" and "value" (other
// members are skipped), or an array of exactly three strings in that order. The error names what was
// wrong, as "invalid type: …", "invalid length …" or "missing field `…`".
[[nodiscard]] Result<Run> read_run(const nlohmann::json& value);

// Every `Run` of a JSON array, in order; the first element that is no `Run` fails the whole list.
[[nodiscard]] Result<std::vector<Run>> read_runs(const nlohmann::json& value);

}
