#include "actions/run_record.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

using nlohmann::json;

struct RunCase {
    const char* input; // One element of `actions`, as JSON text.
    Result<Run> expected;
};

// A readable form of either outcome, so that a failing row shows what came out.
std::string outcome(const Result<Run>& run)
{
    if (!run)
        return "error: " + run.error();
    return "run: " + run->id + " | " + run->kind + " | " + run->value;
}

TEST(ReadRun, Table)
{
    const RunCase cases[] = {
        { R"({"id":"a1","kind":"pc-web","value":"https://x"})", kelvor::Run { "a1", "pc-web", "https://x" } },
        { R"(["a1","pc-web","https://x"])", kelvor::Run { "a1", "pc-web", "https://x" } },
        // Keys other than the three are skipped, whatever they hold.
        { R"({"value":"v","extra":[1],"kind":"k","id":"i"})", kelvor::Run { "i", "k", "v" } },
        // Empty texts are texts; case and content are kept as sent.
        { R"({"id":"","kind":"","value":""})", kelvor::Run { "", "", "" } },
        { R"(["A b","PC-WEB","  ü  "])", kelvor::Run { "A b", "PC-WEB", "  ü  " } },
        // Array form: each position in turn, then the length.
        { R"([])", fail("invalid length 0, expected struct Run with 3 elements") },
        { R"(["a","b"])", fail("invalid length 2, expected struct Run with 3 elements") },
        { R"(["a","b","c","d"])", fail("invalid length 4, expected fewer elements in array") },
        { R"([1,"b"])", fail("invalid type: integer `1`, expected a string") },
        { R"(["a",null])", fail("invalid type: null, expected a string") },
        { R"(["a","b",true,"d"])", fail("invalid type: boolean `true`, expected a string") },
        // Object form: a mistyped member before a missing one; members met in ascending key order.
        { R"({"kind":"k","value":"v"})", fail("missing field `id`") },
        { R"({"id":"i","value":"v"})", fail("missing field `kind`") },
        { R"({"id":"i","kind":"k"})", fail("missing field `value`") },
        { R"({})", fail("missing field `id`") },
        { R"({"Id":"i","kind":"k","value":"v"})", fail("missing field `id`") },
        { R"({"value":2.5})", fail("invalid type: floating point `2.5`, expected a string") },
        { R"({"value":1,"id":false})", fail("invalid type: boolean `false`, expected a string") },
        { R"({"kind":{},"value":[]})", fail("invalid type: map, expected a string") },
        { R"({"id":"i","kind":"k","value":["v"]})", fail("invalid type: sequence, expected a string") },
        // Neither form.
        { R"("a")", fail(R"(invalid type: string "a", expected struct Run)") },
        { R"(null)", fail("invalid type: null, expected struct Run") },
        { R"(-7)", fail("invalid type: integer `-7`, expected struct Run") },
        { R"(1.0)", fail("invalid type: floating point `1.0`, expected struct Run") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(outcome(read_run(json::parse(c.input))), outcome(c.expected));
    }
}

TEST(ReadRun, TypeErrorQuotesTextAsJson)
{
    // The found text stands in the sentence in JSON form, so a quote in it cannot cut it short.
    auto run = read_run(json::parse(R"(["a", "b", ["c"]])"));
    EXPECT_EQ(run.error(), "invalid type: sequence, expected a string");
    EXPECT_EQ(read_run(json("say \"hi\"\n")).error(), R"(invalid type: string "say \"hi\"\n", expected struct Run)");
}

TEST(ReadRuns, KeepsOrderAndDuplicates)
{
    auto runs = read_runs(json::parse(R"([["a","k1","v1"],{"id":"b","kind":"k2","value":"v2"},["a","k3","v3"]])"));
    ASSERT_TRUE(runs) << runs.error();
    EXPECT_EQ(*runs, (std::vector<kelvor::Run> { { "a", "k1", "v1" }, { "b", "k2", "v2" }, { "a", "k3", "v3" } }));
}

TEST(ReadRuns, Failures)
{
    struct Case {
        const char* input;
        std::string error;
    };
    const Case cases[] = {
        { R"({"id":"a","kind":"k","value":"v"})", "invalid type: map, expected a sequence" },
        { R"("[]")", R"(invalid type: string "[]", expected a sequence)" },
        { R"(null)", "invalid type: null, expected a sequence" },
        // The first element that fails decides, later ones are not looked at.
        { R"([["a","b","c"],["a"],5])", "invalid length 1, expected struct Run with 3 elements" },
        { R"([5,["a"]])", "invalid type: integer `5`, expected struct Run" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto runs = read_runs(json::parse(c.input));
        ASSERT_FALSE(runs);
        EXPECT_EQ(runs.error(), c.error);
    }
    EXPECT_EQ(read_runs(json::array()).value(), std::vector<kelvor::Run> {});
}

}
}
