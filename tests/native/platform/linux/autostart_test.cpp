#include "platform/autostart.h"
#include "platform/linux/gobject_ptr.h"

#include "poll_until.h"
#include "temporary_environment.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kelvor::platform {
namespace {

using testing_support::read_text;
using testing_support::ScopedEnvironment;
using testing_support::TemporaryFolder;
using testing_support::write_text;

constexpr const char* identifier = "com.quorvane.kelvor";

// A configuration home of its own for each test.
struct AutostartFixture : ::testing::Test {
    TemporaryFolder root;
    ScopedEnvironment environment;
    AutostartFixture() { environment.set("XDG_CONFIG_HOME", (root.path() / "config").string()); }
    std::filesystem::path entry_file() const
    {
        return root.path() / "config" / "autostart" / "com.quorvane.kelvor.desktop";
    }
};

// Waits for a file that a started program writes; programs start asynchronously.
std::optional<std::string> wait_for_file(const std::filesystem::path& path)
{
    std::string text;
    auto written = testing_support::poll_until([&] {
        text = std::filesystem::exists(path) ? read_text(path) : "";
        return text.ends_with("end\n");
    });
    return written ? std::optional(text) : std::nullopt;
}

TEST_F(AutostartFixture, EntryIsWrittenReadBackAndRemoved)
{
    ASSERT_EQ(autostart_enabled(identifier), Result<bool>(false));
    ASSERT_TRUE(enable_autostart({ identifier, "Kelvor", "/opt/kelvor/kelvor", { "--hidden" } }));
    EXPECT_EQ(autostart_enabled(identifier), Result<bool>(true));
    auto text = read_text(entry_file());
    EXPECT_NE(text.find("\nExec=/opt/kelvor/kelvor --hidden\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nName=Kelvor\n"), std::string::npos) << text;
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\n"));
    EXPECT_FALSE(std::filesystem::exists(entry_file().string() + ".part"));

    // Enabling twice replaces the entry rather than failing on it.
    ASSERT_TRUE(enable_autostart({ identifier, "Kelvor", "/usr/bin/kelvor", { "--hidden" } }));
    EXPECT_NE(read_text(entry_file()).find("Exec=/usr/bin/kelvor --hidden\n"), std::string::npos);

    // The standard's two layers for a backslash: quoting doubles it, and the string value doubles both.
    ASSERT_TRUE(enable_autostart({ identifier, "Kelvor", "/opt/a b/k\\x", { "--hidden" } }));
    EXPECT_NE(read_text(entry_file()).find("\nExec=\"/opt/a b/k\\\\\\\\x\" --hidden\n"), std::string::npos)
        << read_text(entry_file());

    ASSERT_TRUE(disable_autostart(identifier));
    EXPECT_FALSE(std::filesystem::exists(entry_file()));
    EXPECT_EQ(autostart_enabled(identifier), Result<bool>(false));
    EXPECT_TRUE(disable_autostart(identifier)) << "an absent entry is no failure";
}

// The desktop's own launcher must start exactly our program with exactly our arguments, whatever
// characters the program's path holds.
TEST_F(AutostartFixture, LauncherStartsTheProgramWithExactlyItsArguments)
{
    // A bus that cannot be reached, so that the launcher does not look for a session bus of the machine.
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvor-test-bus");
    // No "%" in the program's path: GLib looks for the program before it undoes the doubled "%", while
    // in arguments it is undone as the standard says.
    auto folder = root.path() / "a folder with $HOME, 'quotes', \"double\", back\\slash and `ticks`";
    std::filesystem::create_directories(folder);
    auto program = folder / "start me.sh";
    auto output = root.path() / "arguments.txt";
    write_text(program,
        "#!/bin/sh\n{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; echo end; } > '"
            + output.string() + "'\n");
    ::chmod(program.c_str(), 0700);
    std::vector<std::string> arguments { "--hidden", "two words", "%u", "tab\there", "$PATH;ls", "" };
    ASSERT_TRUE(enable_autostart({ identifier, "Kelvor", program, arguments }));

    const GObjectPtr<GDesktopAppInfo> entry { g_desktop_app_info_new_from_filename(entry_file().c_str()) };
    ASSERT_NE(entry, nullptr) << read_text(entry_file());
    GError* error = nullptr;
    bool launched = g_app_info_launch(G_APP_INFO(entry.get()), nullptr, nullptr, &error);
    ASSERT_TRUE(launched) << (error ? error->message : "");

    auto seen = wait_for_file(output);
    ASSERT_TRUE(seen) << "the program did not run";
    std::string expected = program.string() + "\n";
    for (const auto& argument : arguments)
        expected += "[" + argument + "]\n";
    EXPECT_EQ(*seen, expected + "end\n");
}

TEST_F(AutostartFixture, AnEntryTheDesktopSwitchedOffDoesNotCount)
{
    struct Case {
        const char* text;
        bool enabled;
    };
    const Case cases[] = {
        { "[Desktop Entry]\nType=Application\nExec=kelvor --hidden\n", true },
        { "[Desktop Entry]\nExec=kelvor\nHidden=true\n", false },
        { "[Desktop Entry]\nExec=kelvor\nHidden = true\n", false },
        { "[Desktop Entry]\nExec=kelvor\nHidden=false\n", true },
        { "[Desktop Entry]\nExec=kelvor\nX-GNOME-Autostart-enabled=false\n", false },
        { "[Desktop Entry]\r\nExec=kelvor\r\nX-GNOME-Autostart-enabled=false\r\n", false },
        { "[Desktop Entry]\nExec=kelvor\nX-GNOME-Autostart-enabled=true\n", true },
        // Keys of another group say nothing about the entry.
        { "[Desktop Entry]\nExec=kelvor\n[Desktop Action quit]\nHidden=true\n", true },
        { "", true },
    };
    std::filesystem::create_directories(entry_file().parent_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_text(entry_file(), c.text);
        EXPECT_EQ(autostart_enabled(identifier), Result<bool>(c.enabled));
    }
    // Enabling rewrites a switched-off entry into a working one.
    ASSERT_TRUE(enable_autostart({ identifier, "Kelvor", "/usr/bin/kelvor", { "--hidden" } }));
    EXPECT_EQ(autostart_enabled(identifier), Result<bool>(true));
}

TEST_F(AutostartFixture, FolderComesFromHomeWithoutConfigHomeAndNeitherFails)
{
    environment.set("HOME", (root.path() / "home").string());
    environment.set("XDG_CONFIG_HOME", "relative/config");
    ASSERT_TRUE(enable_autostart({ identifier, "Kelvor", "/usr/bin/kelvor", { "--hidden" } }));
    EXPECT_TRUE(std::filesystem::exists(root.path() / "home/.config/autostart/com.quorvane.kelvor.desktop"));

    environment.unset("XDG_CONFIG_HOME");
    environment.unset("HOME");
    EXPECT_FALSE(autostart_enabled(identifier));
    EXPECT_FALSE(enable_autostart({ identifier, "Kelvor", "/usr/bin/kelvor", { "--hidden" } }));
    EXPECT_FALSE(disable_autostart(identifier));
}

}
}
