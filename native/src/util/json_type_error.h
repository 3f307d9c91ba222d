#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace kelvor {

// What a JSON value is, as a type error names it: `string "x"`, `boolean `true``, `integer `5``,
// `floating point `1.5``, `null`, `sequence` or `map`.
std::string describe_json_value(const nlohmann::json& value);

// "invalid type: {what was found}, expected {expected}".
std::string invalid_type_text(const nlohmann::json& found, std::string_view expected);

// "invalid length {length}, expected {expected}".
std::string invalid_length_text(std::size_t length, std::string_view expected);

}
