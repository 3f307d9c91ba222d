#include "config/asset_table.h"

#include "asset_fixture.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

const std::string page_text = "<!doctype html><title>Kelvor</title>";

TEST(AssetTable, FindsOnlyExactPaths)
{
    AssetFixture fixture { AssetFixture::pack_by_path(
        { { "/index.html", page_text }, { "/app.js", "run();" }, { "/docs/index.html", "docs" } }) };
    auto table = fixture.table();
    struct Case {
        std::string_view path;
        std::optional<std::string_view> text;
    };
    const Case cases[] = {
        { "/index.html", page_text }, { "/app.js", "run();" }, { "/docs/index.html", "docs" },
        { "/Index.html", std::nullopt }, // no case folding
        { "/APP.JS", std::nullopt },
        { "index.html", std::nullopt }, // no normalisation: the table's paths start with "/"
        { "/index.html/", std::nullopt }, { "//index.html", std::nullopt }, { "/docs", std::nullopt },
        { "/", std::nullopt }, { "", std::nullopt }, { "/app.j", std::nullopt }, { "/app.jsx", std::nullopt },
        { "/zzz", std::nullopt }, // past the last entry
        { "/0", std::nullopt }, // before the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto got = table.get(c.path);
        ASSERT_EQ(got.has_value(), c.text.has_value());
        if (c.text) {
            EXPECT_EQ(*got, bytes_of_text(*c.text));
        }
    }
}

TEST(AssetTable, ADamagedStreamIsAMissingFile)
{
    AssetFixture fixture { AssetFixture::pack_by_path({ { "/index.html", page_text }, { "/style.css", "body{}" } }) };
    const auto good = fixture.packed().entries.back().stored; // "/style.css", sorted last
    ASSERT_EQ(fixture.packed().entries.back().path, "/style.css");

    auto cut_short = std::vector<std::byte>(good.begin(), good.end() - 1);
    auto with_trailing_bytes = good;
    with_trailing_bytes.push_back(std::byte { 0x00 });
    struct Case {
        std::string what;
        std::vector<std::byte> stored;
    };
    const Case cases[] = {
        { "empty", {} },
        { "cut short", cut_short },
        { "followed by more bytes", with_trailing_bytes },
        { "not Brotli at all", bytes_of_text("body{}") },
        { "an invalid window size", { std::byte { 0xff }, std::byte { 0xff }, std::byte { 0xff } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixture.replace_stored("/style.css", c.stored);
        EXPECT_FALSE(fixture.table().get("/style.css").has_value());
        EXPECT_TRUE(fixture.table().get("/index.html").has_value()); // the others are untouched
    }
    fixture.replace_stored("/style.css", good);
    EXPECT_EQ(fixture.table().get("/style.css"), bytes_of_text("body{}"));
}

TEST(AssetTable, EachGetIsAFreshBuffer)
{
    AssetFixture fixture { AssetFixture::pack_by_path({ { "/app.js", "run();" } }) };
    auto table = fixture.table();
    auto first = table.get("/app.js");
    ASSERT_TRUE(first.has_value());
    (*first)[0] = std::byte { 'X' };
    EXPECT_EQ(table.get("/app.js"), bytes_of_text("run();"));
}

TEST(AssetTable, PageHashSourcesAreTheScriptHashesThenThePagesOwn)
{
    AssetFixture fixture { AssetFixture::pack_by_path(
        { { "/index.html", page_text }, { "/b.js", "b();" }, { "/a.js", "a();" }, { "/other.html", "x" } }) };
    const HashSource own[] = { { HashSourceKind::style, "'sha256-style='" } };
    fixture.set_page_sources({ own[0] });
    auto table = fixture.table();

    const auto& scripts = fixture.packed().script_hashes;
    ASSERT_EQ(scripts.size(), 2u);
    auto index_sources = table.hash_sources_of_page("/index.html");
    ASSERT_EQ(index_sources.size(), 3u);
    EXPECT_EQ(index_sources[0].text, scripts[0]);
    EXPECT_EQ(index_sources[1].text, scripts[1]);
    EXPECT_EQ(index_sources[2].kind, HashSourceKind::style);
    EXPECT_EQ(index_sources[2].text, "'sha256-style='");

    // A page without a list of its own gets the script hashes alone.
    auto other_sources = table.hash_sources_of_page("/other.html");
    ASSERT_EQ(other_sources.size(), 2u);
    EXPECT_EQ(other_sources[0].text, scripts[0]);
    EXPECT_EQ(other_sources[1].text, scripts[1]);
}

}
}
