#include "platform/opener.h"

#include "poll_until.h"
#include "temporary_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvor::platform {
namespace {

using testing_support::read_text;
using testing_support::ScopedEnvironment;
using testing_support::TemporaryFolder;
using testing_support::write_text;

// Names the test's folder for the fresh process of a death test, which builds the fixture again.
constexpr const char* root_variable = "KELVOR_OPENER_TEST_ROOT";

// A desktop of its own: one viewer application, the default for text, folders and web addresses, that
// records what it was given (GLib hands a local file to it as a path). GLib reads the XDG folders once per process,
// so calls that need them run in a fresh process (gtest's "threadsafe" death tests re-execute the binary).
struct OpenerFixture : ::testing::Test {
    std::optional<TemporaryFolder> owned;
    std::filesystem::path root;
    std::filesystem::path record;
    ScopedEnvironment environment;

    OpenerFixture()
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* inherited = std::getenv(root_variable)) {
            root = inherited;
        } else {
            owned.emplace();
            root = owned->path();
            environment.set(root_variable, root.string());
        }
        record = root / "record.txt";
        environment.set("HOME", root.string());
        environment.set("XDG_CONFIG_HOME", (root / "config").string());
        environment.set("XDG_DATA_HOME", (root / "data").string());
        environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvor-test-bus");
        environment.unset("DISPLAY");
        std::filesystem::create_directories(root / "config");
        std::filesystem::create_directories(root / "data/applications");
        auto viewer = write_recorder("viewer.sh");
        write_text(root / "data/applications/kelvor-test-viewer.desktop",
            "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + viewer.string()
                + " %u\nMimeType=text/plain;inode/directory;x-scheme-handler/https;\n");
        write_text(root / "config/mimeapps.list",
            "[Default Applications]\ntext/plain=kelvor-test-viewer.desktop\n"
            "inode/directory=kelvor-test-viewer.desktop\nx-scheme-handler/https=kelvor-test-viewer.desktop\n");
    }

    // A script that appends one line to the record: its own name, then each argument in brackets. The line
    // goes out in one write, so that a reader never sees a part of it.
    std::filesystem::path write_recorder(const std::string& name)
    {
        auto path = root / name;
        write_text(path,
            "#!/bin/sh\nline=\"${0##*/}\"\nfor a in \"$@\"; do line=\"$line [$a]\"; done\nprintf '%s\\n' \"$line\" >> '"
                + record.string() + "'\n");
        ::chmod(path.c_str(), 0700);
        return path;
    }

    // The record's whole lines in sorted order, once `count` programs have run; they start asynchronously.
    std::vector<std::string> wait_for_runs(std::size_t count)
    {
        std::vector<std::string> lines;
        testing_support::poll_until([&] {
            lines.clear();
            std::istringstream text(std::filesystem::exists(record) ? read_text(record) : "");
            for (std::string line; std::getline(text, line) && !text.eof();)
                lines.push_back(line);
            return lines.size() >= count;
        });
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

// Ends the fresh process of a death test with 0 when every result is a success.
void exit_with(std::initializer_list<Result<void>> results)
{
    bool all = true;
    for (const auto& result : results) {
        if (!result)
            std::fprintf(stderr, "%s\n", result.error().c_str());
        all = all && result.has_value();
    }
    std::_Exit(all ? 0 : 1);
}

TEST_F(OpenerFixture, DocumentsFoldersAndWebAddressesGoToTheirDefaultHandler)
{
    auto document = root / "notes.txt";
    write_text(document, "hello\n");
    EXPECT_EXIT(
        exit_with({ open_path(document.string()), open_path(root.string()), open_url("https://example.com/a?b=1") }),
        ::testing::ExitedWithCode(0), "");
    std::vector<std::string> expected {
        "viewer.sh [" + document.string() + "]",
        "viewer.sh [" + root.string() + "]",
        "viewer.sh [https://example.com/a?b=1]",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(wait_for_runs(3), expected);
}

TEST_F(OpenerFixture, AnExecutableDocumentIsOpenedNotRun)
{
    // Disks without permissions mark every file executable; such a file is still a document.
    auto document = root / "marked.txt";
    write_text(document, "echo ran > '" + (root / "ran").string() + "'\n");
    ::chmod(document.c_str(), 0700);
    EXPECT_EXIT(exit_with({ open_path(document.string()) }), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(wait_for_runs(1), std::vector<std::string> { "viewer.sh [" + document.string() + "]" });
    EXPECT_FALSE(std::filesystem::exists(root / "ran"));
}

TEST_F(OpenerFixture, AProgramIsStartedDirectlyAndNeverThroughAnInterpreter)
{
    // Through a command interpreter, this name would run "touch" as a second command.
    auto program = write_recorder("start;touch injected");
    ASSERT_TRUE(open_path(program.string()));
    EXPECT_EQ(wait_for_runs(1), std::vector<std::string> { "start;touch injected" });
    EXPECT_FALSE(std::filesystem::exists(root / "injected"));
    EXPECT_FALSE(std::filesystem::exists("injected"));
}

TEST_F(OpenerFixture, AnApplicationEntryIsLaunchedAsItsApplication)
{
    auto program = write_recorder("app.sh");
    auto entry = root / "My App.desktop";
    write_text(entry, "[Desktop Entry]\nType=Application\nName=My App\nExec=" + program.string() + " --from-entry\n");
    ASSERT_TRUE(open_path(entry.string()));
    EXPECT_EQ(wait_for_runs(1), std::vector<std::string> { "app.sh [--from-entry]" });
}

TEST_F(OpenerFixture, FailuresCarryTheSystemsText)
{
    auto missing = open_path((root / "missing.txt").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    write_text(root / "broken.desktop", "not an entry");
    EXPECT_FALSE(open_path((root / "broken.desktop").string()));
}

}
}
