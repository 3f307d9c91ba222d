// Reads arbitrary bytes as JSON with our reader and with nlohmann's parser, which must agree: the same
// value, numbers of the same kind included, or both refuse.
//
// Where the two differ on purpose, the difference is held to what it may be: a text with a NUL byte is
// never JSON, though nlohmann ends its input there; our reader refuses numbers that a double cannot hold
// (nlohmann reads tiny ones as 0 or as a subnormal) and values nested beyond its bound. Every accepted
// value also reads back from its own dump unchanged, and every error names a byte inside the text.
#include "util/json_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace kelvor;

constexpr std::size_t nesting_bound = 512;

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// The canonical text of a value, which tells an unsigned 1 from a signed 1 and from 1.0.
std::string canonical(const nlohmann::json& value)
{
    return value.dump();
}

bool holds_tiny_float(const nlohmann::json& value)
{
    if (value.is_number_float())
        return std::fpclassify(value.get<double>()) != FP_NORMAL;
    // A value that is no array or object iterates over itself, so only those two are looked into.
    if (!value.is_structured())
        return false;
    for (const auto& item : value) {
        if (holds_tiny_float(item))
            return true;
    }
    return false;
}

std::size_t nesting(const nlohmann::json& value)
{
    if (!value.is_structured())
        return 0;
    std::size_t deepest = 0;
    for (const auto& item : value)
        deepest = std::max(deepest, nesting(item));
    return deepest + 1;
}

// "… at byte N", with N inside the text or at its end.
void check_error_names_a_byte(const std::string& error, std::size_t size)
{
    constexpr std::string_view marker = " at byte ";
    auto at = error.rfind(marker);
    check(at != std::string::npos && at > 0);
    auto digits = error.substr(at + marker.size());
    check(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos);
    check(std::stoull(digits) <= size);
}

void check_refusal_is_allowed(const std::string& error, const nlohmann::json& theirs)
{
    if (error.find("a number beyond the range of a double") != std::string::npos) {
        check(holds_tiny_float(theirs));
        return;
    }
    if (error.find("nested more than") != std::string::npos) {
        check(nesting(theirs) > nesting_bound);
        return;
    }
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text { reinterpret_cast<const char*>(data), size };
    const auto ours = read_json(text);
    if (!ours)
        check_error_names_a_byte(ours.error(), size);
    if (text.find('\0') != std::string_view::npos) {
        check(!ours);
        return 0;
    }

    const auto theirs = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (theirs.is_discarded()) {
        check(!ours);
        return 0;
    }
    if (!ours) {
        check_refusal_is_allowed(ours.error(), theirs);
        return 0;
    }
    check(canonical(*ours) == canonical(theirs));

    const auto again = read_json(canonical(*ours));
    check(again && canonical(*again) == canonical(*ours));
    return 0;
}
