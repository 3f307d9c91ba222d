#include "config/own_address.h"

#include "config/app_origin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelvor {
namespace {

const std::string origin(app_origin);

// What a web view may show, which page may call the bridge, and which file of the program an address
// asks for: the three agree, since a page the view refuses to show must neither call nor be served.
TEST(OwnAddress, OnlyPagesUnderTheProgramsOriginAreOwnAndNameAPath)
{
    struct Case {
        std::string address;
        std::optional<std::string_view> path; // nothing: not an address of the program's own
    };
    const Case cases[] = {
        { origin + "/index.html", "/index.html" },
        { origin + "/", "/" },
        { origin + "/style.css?v=2", "/style.css" },
        { origin + "/index.html#pairing", "/index.html" },
        { origin + "/a?b#c?d", "/a" },
        { origin + "/docs/index.html", "/docs/index.html" },
        // The origin alone has no path; views name its root "/" once they have parsed it.
        { origin, std::nullopt },
        { origin + ".example/index.html", std::nullopt },
        { origin + ".example.com/", std::nullopt },
        { origin + ":80/index.html", std::nullopt },
        { origin + ":8080/", std::nullopt },
        { origin + "@evil.example/", std::nullopt },
        { "kelvor://x@app/index.html", std::nullopt },
        { "kelvor://evil@app/", std::nullopt },
        { "kelvor://other/index.html", std::nullopt },
        { "KELVOR://APP/index.html", std::nullopt },
        { "https://example.com/" + origin + "/", std::nullopt },
        { "https://example.com/", std::nullopt },
        { "http://192.168.1.20:52627/", std::nullopt },
        { "file:///C:/Users/me/deck.json", std::nullopt },
        { "file:///home/user/index.html", std::nullopt },
        { "about:blank", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(is_own_address(c.address, origin), c.path.has_value());
        EXPECT_EQ(own_path(c.address, origin), c.path);
    }
}

}
}
