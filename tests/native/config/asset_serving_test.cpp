#include "config/asset_serving.h"

#include "asset_fixture.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

constexpr std::string_view policy = "default-src 'self'; script-src 'self'";

TEST(AssetServing, ResolvesRequestsWithFallbacksToTheStartPage)
{
    AssetFixture fixture { AssetFixture::pack_by_path({ { "/index.html", "start" }, { "/style.css", "css" },
        { "/about.html", "about" }, { "/docs/index.html", "docs" }, { "/QRCODE-LICENSE", "licence" } }) };
    auto table = fixture.table();
    struct Case {
        std::string_view request;
        std::string_view served_path;
        std::string_view body;
    };
    const Case cases[] = {
        { "/", "/index.html", "start" }, { "", "/index.html", "start" }, { "/index.html", "/index.html", "start" },
        { "index.html", "/index.html", "start" }, { "/style.css", "/style.css", "css" },
        { "style.css", "/style.css", "css" },
        { "/QRCODE-LICENSE", "/QRCODE-LICENSE", "licence" }, // served although no page asks for it
        { "/about", "/about.html", "about" }, { "/about/", "/about.html", "about" },
        { "/docs", "/docs/index.html", "docs" }, { "/docs/", "/docs/index.html", "docs" },
        { "/Style.css", "/index.html", "start" }, // exact paths only: a letter's case matters
        { "/missing.js", "/index.html", "start" }, { "/style.css/", "/style.css", "css" },
        { "/style.css//", "/index.html", "start" }, // only one trailing "/" goes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        auto response = serve_asset(table, policy, c.request);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->path, c.served_path);
        EXPECT_EQ(response->body, bytes_of_text(c.body));
    }
}

TEST(AssetServing, OnlyHtmlCarriesThePolicyWithThePageHashes)
{
    AssetFixture fixture { AssetFixture::pack_by_path({ { "/index.html", "start" }, { "/app.js", "a();" },
        { "/core.js", "c();" }, { "/style.css", "css" }, { "/logo.png", "png" } }) };
    auto table = fixture.table();
    const auto& hashes = fixture.packed().script_hashes;
    ASSERT_EQ(hashes.size(), 2u);

    auto page = serve_asset(table, policy, "/");
    ASSERT_TRUE(page.has_value());
    ASSERT_TRUE(page->content_security_policy.has_value());
    EXPECT_EQ(*page->content_security_policy, "default-src 'self'; script-src 'self' " + hashes[0] + " " + hashes[1]);

    for (auto path : { "/app.js", "/core.js", "/style.css", "/logo.png" }) {
        SCOPED_TRACE(path);
        auto response = serve_asset(table, policy, path);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->path, path);
        EXPECT_FALSE(response->content_security_policy.has_value());
    }
}

TEST(AssetServing, NothingWithoutAStartPage)
{
    AssetFixture with_damaged_start { AssetFixture::pack_by_path({ { "/index.html", "start" }, { "/a.js", "a" } }) };
    with_damaged_start.replace_stored("/index.html", bytes_of_text("not brotli"));
    AssetFixture empty { PackedAssets {} };
    for (auto request : { "/", "/index.html", "/missing" }) {
        SCOPED_TRACE(request);
        EXPECT_FALSE(serve_asset(with_damaged_start.table(), policy, request).has_value());
        EXPECT_FALSE(serve_asset(empty.table(), policy, request).has_value());
    }
    // The files that remain are still served.
    EXPECT_TRUE(serve_asset(with_damaged_start.table(), policy, "/a.js").has_value());
}

TEST(AssetServing, ContentTypesByExtension)
{
    struct Case {
        std::string_view path;
        std::string_view type;
    };
    const Case cases[] = {
        { "/index.html", "text/html; charset=utf-8" },
        { "/style.css", "text/css; charset=utf-8" },
        { "/app.js", "text/javascript; charset=utf-8" },
        { "/logo.png", "image/png" },
        { "/data.json", "application/json" },
        { "/QRCODE-LICENSE", "application/octet-stream" },
        { "/archive.html.gz", "application/octet-stream" },
        { "/LOGO.PNG", "application/octet-stream" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(content_type_of(c.path), c.type);
    }
}

}
}
