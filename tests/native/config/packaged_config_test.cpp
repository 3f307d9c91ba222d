#include "config/packaged_config.h"

#include "asset_fixture.h"
#include "config/asset_serving.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace kelvor {
namespace {

nlohmann::json app_json()
{
    std::ifstream stream(std::filesystem::path(KELVOR_SOURCE_DIR) / "native/config/app.json");
    return nlohmann::json::parse(stream);
}

TEST(PackagedConfig, IdentityComesFromTheConfigurationFile)
{
    auto json = app_json();
    auto config = build_context({});
    EXPECT_EQ(config.product_name, json["productName"]);
    EXPECT_EQ(config.version, json["version"]);
    EXPECT_EQ(config.identifier, json["identifier"]);
    EXPECT_EQ(config.package.name, json["productName"]);
    EXPECT_EQ(config.package.package_name, json["packageName"]);
    auto version = config.package.version;
    EXPECT_EQ(std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch),
        config.version);
    ASSERT_EQ(config.windows.size(), 1u);
    EXPECT_EQ(config.windows[0].title, config.product_name);
}

TEST(PackagedConfig, TheMainWindowWaitsHiddenForTheSetupHook)
{
    auto config = build_context({});
    ASSERT_EQ(config.windows.size(), 1u);
    const auto& window = config.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.start_page, "index.html");
    EXPECT_EQ(window.inner_size.width, 960);
    EXPECT_EQ(window.inner_size.height, 640);
    ASSERT_TRUE(window.min_inner_size.has_value());
    EXPECT_EQ(window.min_inner_size->width, 820);
    EXPECT_EQ(window.min_inner_size->height, 560);
    EXPECT_FALSE(window.max_inner_size.has_value());
    EXPECT_TRUE(window.centered);
    EXPECT_FALSE(window.visible);
    EXPECT_FALSE(window.created_by_shell_at_start);
    EXPECT_FALSE(window.shell_takes_file_drops);
    EXPECT_TRUE(window.resizable);
    EXPECT_TRUE(window.maximizable);
    EXPECT_TRUE(config.bridge_page_global);
}

TEST(PackagedConfig, TheStartPageIsServedWithThePolicyAndItsScriptHashes)
{
    AssetFixture fixture { AssetFixture::pack_by_path({ { "/index.html", "<!doctype html>" }, { "/qr.js", "q" },
        { "/app.js", "a" }, { "/icons.js", "i" }, { "/core.js", "c" }, { "/style.css", "s" } }) };
    auto config = build_context(fixture.table());
    const auto& hashes = fixture.packed().script_hashes;
    ASSERT_EQ(hashes.size(), 4u);

    auto page = serve_asset(config.assets, config.content_security_policy, "index.html");
    ASSERT_TRUE(page.has_value());
    ASSERT_TRUE(page->content_security_policy.has_value());
    EXPECT_EQ(*page->content_security_policy,
        "default-src 'self'; style-src 'self'; script-src 'self' " + hashes[0] + " " + hashes[1] + " " + hashes[2] + " "
            + hashes[3] + "; img-src 'self' data:; connect-src 'none'");
    auto style = serve_asset(config.assets, config.content_security_policy, "style.css");
    ASSERT_TRUE(style.has_value());
    EXPECT_FALSE(style->content_security_policy.has_value());
}

TEST(PackagedConfig, TheDefaultWindowIconIsTheApplicationPicture)
{
    auto config = build_context({});
    ASSERT_TRUE(config.default_window_icon.has_value());
    const auto& icon = *config.default_window_icon;
    const int width = static_cast<int>(icon.width);
    const int height = static_cast<int>(icon.height);
    ASSERT_GT(width, 0);
    ASSERT_EQ(width, height);
    ASSERT_EQ(icon.pixels.size(), static_cast<std::size_t>(width * height * 4));

    // Sorts every pixel into the picture's colours: transparent outside the rounded square, the dark
    // square, the light keys and the one orange key, which lies in the top-left quarter.
    auto pixel = [&](int x, int y) {
        const auto* at = icon.pixels.data() + static_cast<std::size_t>((y * width + x) * 4);
        return std::array { int { at[0] }, int { at[1] }, int { at[2] }, int { at[3] } };
    };
    int dark = 0, light = 0, orange = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto [r, g, b, a] = pixel(x, y);
            if (a != 255)
                continue;
            if (r == 0x17 && g == 0x17 && b == 0x17)
                ++dark;
            if (r == 0xf5 && g == 0xf1 && b == 0xea)
                ++light;
            if (r == 0xf2 && g == 0x6a && b == 0x2e) {
                ++orange;
                EXPECT_LT(x, width / 2);
                EXPECT_LT(y, height / 2);
            }
        }
    }
    for (auto [x, y] : { std::pair { 0, 0 }, { width - 1, 0 }, { 0, height - 1 }, { width - 1, height - 1 } })
        EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
    EXPECT_GT(dark, width * height / 3);
    EXPECT_GT(orange, 0);
    // Five light keys to one orange key, give or take their anti-aliased edges.
    EXPECT_NEAR(light, 5 * orange, orange / 10);
}

}
}
