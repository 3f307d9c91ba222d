/*
 * Tests the gatherer that turns one window's posted messages into calls. Each message is fed in
 * turn to a single `CallPieces`, and the calls it hands back are compared with what each table
 * case expects. The cases show that a message marked "+" is held as a piece until one marked "."
 * arrives. An unmarked message goes on whole and drops any unfinished pieces, as does a piece from
 * a newer page generation.
 */
#include "shell/call_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvor {
namespace {

struct Posted {
    // The page generation that posted the message; in the table, 2 after 1 drops the pieces held
    // from 1.
    std::uint64_t generation;
    std::string message;
};

// Feeds the messages to one window's gatherer and gives the calls it delivered, in order, each as its text,
// marked "pieces: " when it came in pieces.
std::vector<std::string> delivered(const std::vector<Posted>& messages)
{
    // One gatherer for all the messages, so pieces held from one `take` carry over to the next.
    CallPieces pieces;
    std::vector<std::string> calls;
    for (const auto& posted : messages)
        pieces.take(posted.generation, posted.message,
            [&](PostedCall call) { calls.push_back((call.in_pieces() ? "pieces: " : "") + posted_call_text(call)); });
    return calls;
}

TEST(CallPieces, Table)
{
    struct Case {
        const char* name;
        std::vector<Posted> messages;
        std::vector<std::string> calls;
    };
    // Marks count only as a message's first byte: "+." and ".\"}" keep their inner "+" and "." as
    // text.
    const Case cases[] = {
        { "whole calls go as they are", { { 1, "{\"id\":1}" }, { 1, "" }, { 1, "{\"id\":2}" } },
            { "{\"id\":1}", "", "{\"id\":2}" } },
        { "pieces go once the last has come, joined without their marks",
            { { 1, "+{\"id\":1,\"a\":\"+." }, { 1, "+.+" }, { 1, ".\"}" }, { 1, "{\"id\":2}" } },
            { "pieces: {\"id\":1,\"a\":\"+..+\"}", "{\"id\":2}" } },
        { "a last piece alone is a call", { { 1, ".{}" } }, { "pieces: {}" } },
        { "even an empty one", { { 1, "." } }, { "pieces: " } },
        { "each call's pieces start afresh", { { 1, "+a" }, { 1, ".b" }, { 1, "+c" }, { 1, ".d" } },
            { "pieces: ab", "pieces: cd" } },
        { "a whole call drops the unfinished one before it", { { 1, "+a" }, { 1, "{}" }, { 1, ".b" } },
            { "{}", "pieces: b" } },
        { "a newer page's piece drops the old page's", { { 1, "+old" }, { 2, "+new" }, { 2, "." } },
            { "pieces: new" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(delivered(c.messages), c.calls);
    }
}

}
}
