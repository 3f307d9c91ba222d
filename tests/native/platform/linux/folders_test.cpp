#include "platform/folders.h"

#include "temporary_environment.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

using testing_support::ScopedEnvironment;

TEST(AppDataFolder, FollowsTheEnvironment)
{
    struct Case {
        const char* data_home; // nullptr: unset
        const char* home;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        { "/data", "/home/user", "/data/com.quorvane.kelvor" },
        { "/data/", "/home/user", "/data/com.quorvane.kelvor" },
        { nullptr, "/home/user", "/home/user/.local/share/com.quorvane.kelvor" },
        { "", "/home/user", "/home/user/.local/share/com.quorvane.kelvor" },
        // A relative XDG_DATA_HOME is invalid and ignored, rather than read against the working folder.
        { "relative/data", "/home/user", "/home/user/.local/share/com.quorvane.kelvor" },
        { "/data", nullptr, "/data/com.quorvane.kelvor" },
        { nullptr, nullptr, std::nullopt },
        { "", "", std::nullopt },
        { "relative", "relative", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "XDG_DATA_HOME=" << (c.data_home ? c.data_home : "(unset)")
                                        << " HOME=" << (c.home ? c.home : "(unset)"));
        ScopedEnvironment environment;
        c.data_home ? environment.set("XDG_DATA_HOME", c.data_home) : environment.unset("XDG_DATA_HOME");
        c.home ? environment.set("HOME", c.home) : environment.unset("HOME");
        auto folder = platform::app_data_folder("com.quorvane.kelvor");
        ASSERT_EQ(folder.has_value(), c.folder.has_value()) << (folder ? folder->string() : folder.error());
        if (folder)
            EXPECT_EQ(folder->lexically_normal(), std::filesystem::path(*c.folder));
        else
            EXPECT_NE(folder.error().find("HOME"), std::string::npos) << folder.error();
    }
}

TEST(TempFolder, FollowsTmpdir)
{
    struct Case {
        const char* tmpdir; // nullptr: unset
        std::string folder;
        std::string log_path;
    };
    const Case cases[] = {
        { "/var/tmp/user", "/var/tmp/user", "/var/tmp/user/kelvor-error.log" },
        { "/var/tmp/user/", "/var/tmp/user/", "/var/tmp/user/kelvor-error.log" },
        { nullptr, "/tmp", "/tmp/kelvor-error.log" },
        { "", "/tmp", "/tmp/kelvor-error.log" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
        ScopedEnvironment environment;
        c.tmpdir ? environment.set("TMPDIR", c.tmpdir) : environment.unset("TMPDIR");
        EXPECT_EQ(platform::temp_folder(), std::filesystem::path(c.folder));
        EXPECT_EQ(std::string(platform::temp_file_path("kelvor-error.log").text.data()), c.log_path);
    }
}

TEST(TempFolder, FixedPathThatDoesNotFitIsEmpty)
{
    ScopedEnvironment environment;
    platform::FixedPath buffer;
    std::string folder = "/" + std::string(buffer.text.size() - sizeof "/kelvor-error.log" - 1, 'x');
    environment.set("TMPDIR", folder);
    auto fitting = platform::temp_file_path("kelvor-error.log");
    // The longest path that fits leaves room for the terminating zero.
    EXPECT_TRUE(std::string(fitting.text.data()) == folder + "/kelvor-error.log");
    environment.set("TMPDIR", folder + "x");
    EXPECT_TRUE(platform::temp_file_path("kelvor-error.log").empty());
}

}
}
