#include "actions/run_record.h"

#include "util/json_type_error.h"

#include <array>
#include <optional>
#include <string_view>

namespace kelvor {

namespace {

constexpr std::string_view expected_string = "a string";
constexpr std::string_view expected_run = "struct Run";
constexpr std::string_view expected_three = "struct Run with 3 elements";
constexpr std::string_view expected_fewer = "fewer elements in array";
constexpr std::string_view expected_sequence = "a sequence";

Result<std::string> read_string(const nlohmann::json& value)
{
    if (!value.is_string())
        return fail(invalid_type_text(value, expected_string));
    return value.get<std::string>();
}

// [id, kind, value]: each position is checked in turn, so a short array fails at the first missing
// position, after the items before it were found to be strings.
Result<Run> read_run_array(const nlohmann::json& items)
{
    std::array<std::string, 3> fields;
    for (std::size_t position = 0; position < fields.size(); ++position) {
        if (position >= items.size())
            return fail(invalid_length_text(items.size(), expected_three));
        TRY_ASSIGN(text, read_string(items[position]));
        fields[position] = std::move(text);
    }
    if (items.size() > fields.size())
        return fail(invalid_length_text(items.size(), expected_fewer));
    return Run { std::move(fields[0]), std::move(fields[1]), std::move(fields[2]) };
}

// {"id", "kind", "value"}: the members are met in ascending byte order of their keys, so a mistyped
// member is reported before a missing one, and of two mistyped members the one whose key sorts first.
Result<Run> read_run_object(const nlohmann::json& members)
{
    std::optional<std::string> id, kind, value;
    for (const auto& [key, member] : members.items()) {
        std::optional<std::string>* field = key == "id" ? &id
            : key == "kind"                             ? &kind
            : key == "value"                            ? &value
                                                        : nullptr;
        if (field == nullptr)
            continue;
        TRY_ASSIGN(text, read_string(member));
        *field = std::move(text);
    }
    if (!id)
        return fail("missing field `id`");
    if (!kind)
        return fail("missing field `kind`");
    if (!value)
        return fail("missing field `value`");
    return Run { std::move(*id), std::move(*kind), std::move(*value) };
}

}

Result<Run> read_run(const nlohmann::json& value)
{
    if (value.is_array())
        return read_run_array(value);
    if (value.is_object())
        return read_run_object(value);
    return fail(invalid_type_text(value, expected_run));
}

Result<std::vector<Run>> read_runs(const nlohmann::json& value)
{
    if (!value.is_array())
        return fail(invalid_type_text(value, expected_sequence));
    std::vector<Run> runs;
    runs.reserve(value.size());
    for (const auto& element : value) {
        TRY_ASSIGN(run, read_run(element));
        runs.push_back(std::move(run));
    }
    return runs;
}

}
