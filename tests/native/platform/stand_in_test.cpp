#include "platform/opener.h"
#include "platform/stand_in.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvor::platform {
namespace {

// Answers every operation with its own name, so that a test sees which stand-in took a call.
class NamedStandIn final : public StandIn {
public:
    explicit NamedStandIn(std::string name)
        : m_name(std::move(name))
    {
    }
    // The URL and path calls also echo the operation and its argument, which shows that the free
    // functions pass the argument through unchanged.
    Result<void> open_url(const std::string& address) override { return fail(m_name + " open_url " + address); }
    Result<void> open_path(const std::string& path) override { return fail(m_name + " open_path " + path); }
    Result<bool> autostart_enabled(const std::string&) override { return fail(m_name); }
    Result<void> enable_autostart(const AutostartEntry&) override { return fail(m_name); }
    Result<void> disable_autostart(const std::string&) override { return fail(m_name); }

private:
    std::string m_name;
};

TEST(StandIn, TheInnermostScopeTakesTheCallsAndTheOuterOneComesBackAfterIt)
{
    auto outer = std::make_shared<NamedStandIn>("outer");
    auto inner = std::make_shared<NamedStandIn>("inner");
    ASSERT_EQ(current_stand_in(), nullptr);
    {
        StandInScope outer_scope { outer };
        EXPECT_EQ(open_url("https://example.com").error(), "outer open_url https://example.com");
        {
            StandInScope inner_scope { inner };
            EXPECT_EQ(open_path("/tmp/notes.txt").error(), "inner open_path /tmp/notes.txt");
            EXPECT_EQ(autostart_enabled("com.quorvane.kelvor").error(), "inner");
        }
        // With inner_scope destroyed, calls fall back to outer rather than to none.
        EXPECT_EQ(disable_autostart("com.quorvane.kelvor").error(), "outer");
    }
    EXPECT_EQ(current_stand_in(), nullptr);
}

}
}
