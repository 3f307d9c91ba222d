/*
 * Builds the sentences of JSON type and length errors, naming a found value by its kind and, for
 * scalars, its JSON text.
 */
#include "util/json_type_error.h"

namespace kelvor {

std::string describe_json_value(const nlohmann::json& value)
{
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::string:
        // The JSON form of the text quotes it and escapes what would break the sentence.
        return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case Type::boolean:
        return "boolean `" + value.dump() + "`";
    // Signed and unsigned integers share one wording, so -3 reads as integer `-3` and 3 as integer
    // `3`.
    case Type::number_integer:
    case Type::number_unsigned:
        return "integer `" + value.dump() + "`";
    case Type::number_float:
        return "floating point `" + value.dump() + "`";
    case Type::null:
        return "null";
    case Type::array:
        return "sequence";
    case Type::object:
        return "map";
    case Type::binary:
        return "byte array";
    // A discarded value leaves the switch and gets the generic "unknown value" text below.
    case Type::discarded:
        break;
    }
    return "unknown value";
}

std::string invalid_type_text(const nlohmann::json& found, std::string_view expected)
{
    // For example, found 5 and expected "a string" give "invalid type: integer `5`, expected a
    // string".
    return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::string invalid_length_text(std::size_t length, std::string_view expected)
{
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

}
