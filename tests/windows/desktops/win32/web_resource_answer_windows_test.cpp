/*
 * Checks how web_resource_answer turns an address asked for by the web view into a status, reason,
 * header block and body taken from the packaged configuration. Each test compares the answer with
 * what the asset table itself holds, so the expectations follow the packaged files rather than
 * fixed bytes. The start page gets the configured content security policy with the page's script
 * hashes added, and other known files get only a content type. A path the table lacks falls back
 * to the start page, while addresses outside the origin, and files that fail to decode, get a
 * plain-text 404.
 */
#include "desktops/win32/web_resource_answer.h"

#include "config/app_origin.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kelvor::win32 {
namespace {

// A std::string copy of the origin, so that paths can be appended to it with +.
const std::string origin(app_origin);

std::string text_of(const std::vector<std::byte>& bytes)
{
    // Views the bytes as characters of the same count, so a body can be compared with a literal
    // message; no terminator is needed.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The program's own configuration and files, as the shell hands them to the view.
class WebResourceAnswerTest : public ::testing::Test {
protected:
    std::string policy_of_start_page() const
    {
        std::string policy = config.content_security_policy;
        std::string hashes;
        for (const auto& source : config.assets.hash_sources_of_page("/index.html"))
            hashes += " " + std::string(source.text);
        // Inserts the hashes right after the 17 characters of "script-src 'self'", so with sources
        // A and B the directive reads "script-src 'self' A B" and the rest of the policy stays
        // unchanged.
        return policy.replace(policy.find("script-src 'self'") + 17, 0, hashes);
    }

    // GoogleTest builds a new fixture for each test, so the asset table swapped in by the
    // damaged-file test reaches no other test.
    PackagedConfig config { build_context(embedded_assets()) };
};

TEST_F(WebResourceAnswerTest, TheStartPageComesWithItsTypeAndThePolicyWithTheScriptHashes)
{
    // One hash for each of the page's scripts.
    auto bytes = config.assets.get("/index.html");
    ASSERT_TRUE(bytes.has_value());
    const std::string page(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::size_t scripts = 0;
    // Counts each "<script" opening tag; searching again from one past the last match finds every
    // later tag without counting the same one twice.
    for (auto at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1))
        ++scripts;
    ASSERT_GT(scripts, 0u);
    ASSERT_EQ(config.assets.script_hashes().size(), scripts);
    // The page's own path, the bare root, and an address with a query and a fragment must all give
    // the same start page and policy.
    for (const auto& address : { origin + "/index.html", origin + "/", origin + "/index.html?reload=1#top" }) {
        SCOPED_TRACE(address);
        auto answer = web_resource_answer(config, origin, address);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.reason, "OK");
        EXPECT_EQ(answer.headers,
            "Content-Type: text/html; charset=utf-8\r\nContent-Security-Policy: " + policy_of_start_page());
        EXPECT_EQ(answer.body, config.assets.get("/index.html"));
    }
}

TEST_F(WebResourceAnswerTest, OtherFilesComeWithTheirTypeAndNoPolicy)
{
    struct Case {
        std::string path;
        std::string_view type;
    };
    const Case cases[] = {
        { "/style.css", "text/css; charset=utf-8" },
        { "/start.js", "text/javascript; charset=utf-8" },
        { "/qr.js", "text/javascript; charset=utf-8" },
        { "/logo.png", "image/png" },
        { "/QRCODE-LICENSE", "application/octet-stream" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto answer = web_resource_answer(config, origin, origin + c.path);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.headers, "Content-Type: " + std::string(c.type));
        auto file = config.assets.get(c.path);
        ASSERT_TRUE(file.has_value());
        EXPECT_FALSE(file->empty());
        EXPECT_EQ(answer.body, *file);
    }
}

TEST_F(WebResourceAnswerTest, AnUnknownPathGetsTheStartPage)
{
    auto answer = web_resource_answer(config, origin, origin + "/Missing.js");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, config.assets.get("/index.html"));
    EXPECT_NE(answer.headers.find("Content-Security-Policy: "), std::string::npos);
}

TEST_F(WebResourceAnswerTest, AddressesOfOtherOriginsAreNotServed)
{
    // Refused in turn: another host, a host that only begins with the origin, an added port,
    // another scheme's address, and the bare origin with no path.
    for (const auto& address : { std::string("https://example.com/index.html"), origin + ".example/index.html",
             origin + ":8080/index.html", std::string("kelvor://other/style.css"), origin }) {
        SCOPED_TRACE(address);
        auto answer = web_resource_answer(config, origin, address);
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(answer.reason, "Not Found");
        EXPECT_EQ(answer.headers, "Content-Type: text/plain; charset=utf-8");
        EXPECT_EQ(text_of(answer.body), "not one of the program's own files");
    }
}

// A table whose start page does not decode, as a damaged build would have: nothing is served, not even
// the fallback, and the answer says which file is missing.
TEST_F(WebResourceAnswerTest, AFileThatDoesNotDecodeIsNotFound)
{
    static constexpr std::array damaged { std::byte { 0xff }, std::byte { 0xff }, std::byte { 0xff } };
    static const std::array entries { AssetEntry { "/index.html", damaged } };
    // The table holds only the start page, with its other two parts left empty, so neither the
    // asked-for file nor the start-page fallback can be decoded.
    config.assets = AssetTable { entries, {}, {} };
    auto answer = web_resource_answer(config, origin, origin + "/index.html");
    EXPECT_EQ(answer.status, 404);
    // The message names the path that could not be decoded.
    EXPECT_EQ(text_of(answer.body), "the program holds no file /index.html");
}

}
}
