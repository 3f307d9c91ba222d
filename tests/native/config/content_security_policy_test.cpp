#include "config/content_security_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvor {
namespace {

constexpr std::string_view policy
    = "default-src 'self'; style-src 'self'; script-src 'self'; img-src 'self' data:; connect-src 'none'";

TEST(ContentSecurityPolicy, AppendsEachSourceToItsDirective)
{
    const HashSource a { HashSourceKind::script, "'sha256-a='" };
    const HashSource b { HashSourceKind::script, "'sha256-b='" };
    const HashSource s { HashSourceKind::style, "'sha256-s='" };
    struct Case {
        std::string what;
        std::string_view policy;
        std::vector<HashSource> sources;
        std::string_view expected;
    };
    const Case cases[] = {
        { "no sources", policy, {}, policy },
        { "scripts in their order, styles apart", policy, { a, s, b },
            "default-src 'self'; style-src 'self' 'sha256-s='; script-src 'self' 'sha256-a=' 'sha256-b='; "
            "img-src 'self' data:; connect-src 'none'" },
        // A directive whose name only begins like "script-src" is another directive.
        { "a longer name", "script-src-elem 'self'; script-src 'self'", { a },
            "script-src-elem 'self'; script-src 'self' 'sha256-a='" },
        { "a directive without sources", "script-src", { a }, "script-src 'sha256-a='" },
        // Adding "script-src" where the policy has none would take "'self'" away from scripts.
        { "no such directive", "default-src 'self'", { a, s }, "default-src 'self'" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(policy_with_hash_sources(c.policy, c.sources), c.expected);
    }
}

}
}
