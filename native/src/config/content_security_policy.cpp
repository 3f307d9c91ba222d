/*
 * Rewrites a policy one directive at a time, copying each directive and appending the hash sources
 * whose kind names it. Splitting and rejoining both use the "; " separator.
 */
#include "config/content_security_policy.h"

namespace kelvor {

namespace {

constexpr std::string_view separator = "; ";

std::string_view directive_of(HashSourceKind kind)
{
    return kind == HashSourceKind::script ? "script-src" : "style-src";
}

// Whether the directive text (name, then its sources) is named `name`.
bool is_directive(std::string_view directive, std::string_view name)
{
    // The name must end at a space or at the text's end, so "script-src-elem ..." is not taken for
    // "script-src".
    return directive.starts_with(name) && (directive.size() == name.size() || directive[name.size()] == ' ');
}

void append_directive(std::string& policy, std::string_view directive, std::span<const HashSource> sources)
{
    if (!policy.empty())
        policy += separator;
    policy += directive;
    for (const auto& source : sources) {
        if (is_directive(directive, directive_of(source.kind))) {
            policy += ' ';
            policy += source.text;
        }
    }
}

}

std::string policy_with_hash_sources(std::string_view policy, std::span<const HashSource> sources)
{
    std::string result;
    result.reserve(policy.size() + sources.size() * 54);
    // Looping while start <= size still appends the last directive, which has no separator after
    // it; afterwards start passes the size and the loop ends.
    for (std::size_t start = 0; start <= policy.size();) {
        auto end = policy.find(separator, start);
        if (end == std::string_view::npos)
            end = policy.size();
        append_directive(result, policy.substr(start, end - start), sources);
        start = end + separator.size();
    }
    return result;
}

}
