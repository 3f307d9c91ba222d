#include "app/run_app.h"

#include "app/app.h"
#include "config/app_origin.h"
#include "desktops/test/test_shell.h"
#include "temporary_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace kelvor {
namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::TemporaryHome;

// Makes test shells for run_app and keeps a handle to the one it made: a shared one to look at it after
// the run, or, with `keep` false, a weak one that tells whether anything still holds it. The shell also
// records, in place of the system, what the program opens and switches during the test.
struct ShellMaker {
    std::function<void(TestShell&)> prepare = [](TestShell&) {};
    bool keep { true };
    std::shared_ptr<TestShell> made;
    std::weak_ptr<TestShell> watched;
    std::optional<platform::StandInScope> stand_in;

    ShellFactory factory()
    {
        return [this](std::vector<std::string> arguments) -> std::shared_ptr<Shell> {
            auto shell = std::make_shared<TestShell>(std::move(arguments));
            watched = shell;
            if (keep)
                made = shell;
            stand_in.emplace(shell->system_stand_in());
            prepare(*shell);
            return shell;
        };
    }
};

TEST(RunApp, AssemblesTheProgramAndRunsItUntilQuit)
{
    TemporaryHome home;
    ShellMaker maker;
    std::vector<std::string> answers;
    maker.prepare = [&](TestShell& shell) {
        shell.set_on_ready([&](TestShell& ready) {
            // What the user and the page can do once the program runs reaches the program's handlers.
            answers.push_back(ready.request_close("main").close_prevented() ? "close prevented" : "closed");
            ready.second_start({ "kelvor" }, "/");
            answers.push_back(
                testing_support::read_text(home.data_folder() / "key.txt").size() == 64 ? "key" : "no key");
            auto status = ready.call("open_website", nlohmann::json::object());
            answers.push_back(status && status->kind == CommandAnswer::Kind::Json ? status->text : "no answer");
            ready.choose_tray_item("quit");
        });
    };
    EXPECT_EQ(run_app(maker.factory(), { "/usr/bin/kelvor", "--hidden" }), 0);
    ASSERT_TRUE(maker.made);
    EXPECT_EQ(maker.made->arguments(), (std::vector<std::string> { "/usr/bin/kelvor", "--hidden" }));
    ASSERT_TRUE(maker.made->config());
    EXPECT_EQ(maker.made->config()->product_name, "Kelvor");
    EXPECT_EQ(answers, (std::vector<std::string> { "close prevented", "key", "null" }));
    EXPECT_EQ(maker.made->operations(),
        (std::vector<std::string> { "run", "create_window main", "create_tray", "hide_window main", "show_window main",
            "unminimize_window main", "focus_window main", "open_url https://kelvor.app", "exit 0" }));
}

TEST(RunApp, AskedExitCodeIsTheProcesssCode)
{
    TemporaryHome home;
    ShellMaker maker;
    maker.prepare = [](TestShell& shell) { shell.set_on_ready([](TestShell& ready) { ready.exit(7); }); };
    EXPECT_EQ(run_app(maker.factory(), { "kelvor", "--hidden" }), 7);
}

TEST(RunApp, TheShellEndsWithTheRunWhenNoThreadIsActingThroughIt)
{
    // The phone server's threads go on after the run; what they keep must not keep the shell.
    TemporaryHome home;
    ShellMaker maker;
    maker.keep = false;
    maker.prepare = [](TestShell& shell) { shell.set_on_ready([](TestShell& ready) { ready.exit(0); }); };
    EXPECT_EQ(run_app(maker.factory(), { "kelvor", "--hidden" }), 0);
    EXPECT_TRUE(maker.watched.expired());
}

TEST(RunApp, ASaveAcceptedBeforeTheEndIsOnDiskWhenTheRunReturns)
{
    // The test keeps the shell after the run, as a task that the loop never ran would: the saves must not
    // depend on the application going with the run.
    TemporaryHome home;
    ShellMaker maker;
    std::promise<void> ended;
    const std::string deck = R"({"pages":[{"name":"Saved at the end"}]})";
    maker.prepare = [&](TestShell& shell) {
        shell.set_observer([&](const std::string& operation) {
            if (operation == "exit 0")
                ended.set_value();
        });
        shell.set_on_ready([&](TestShell& ready) {
            // The deck's writes wait until the end is asked for, so the save is still to be written then.
            ready.state<App>()->deck_file.add([until = ended.get_future().share()] { until.wait(); });
            ready.dispatch(CommandCall { "publish",
                { { "deck", deck }, { "view", "null" }, { "actions", nlohmann::json::array() } },
                WindowHandle { "main" }, std::string(app_origin) + "/index.html", CommandReply([](CommandAnswer) {}) });
            ready.post([&ready] { ready.exit(0); });
        });
    };
    EXPECT_EQ(run_app(maker.factory(), { "kelvor", "--hidden" }), 0);
    EXPECT_EQ(read_text(home.data_folder() / "deck.json"), deck);
}

// The fatal errors of the start end the process; each leaves its record in the crash log first.
#if defined(__SANITIZE_THREAD__)
#define KELVOR_SKIP_DEATH_TESTS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KELVOR_SKIP_DEATH_TESTS 1
#endif
#endif

class RunAppDeathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef KELVOR_SKIP_DEATH_TESTS
        GTEST_SKIP() << "a forked child of a process with threads is not reliable under ThreadSanitizer";
#endif
        fs::create_directories(home.temp());
    }

    std::string crash_log() const
    {
        return read_text(home.temp() / "kelvor-error.log");
    }

    TemporaryHome home;
};

TEST_F(RunAppDeathTest, AFailedSetupIsFatal)
{
    ShellMaker maker;
    maker.prepare = [](TestShell& shell) { shell.set_default_icon(std::nullopt); };
    // The reason is also the one line on standard error.
    EXPECT_DEATH(run_app(maker.factory(), { "kelvor", "--hidden" }),
        "Failed to setup app: error encountered during setup hook: missing icon\n$");
    EXPECT_NE(crash_log().find(":\nFailed to setup app: error encountered during setup hook: missing icon\n"),
        std::string::npos)
        << crash_log();
}

TEST_F(RunAppDeathTest, AShellThatCannotRunIsFatal)
{
    ShellMaker maker;
    maker.prepare = [](TestShell& shell) { shell.refuse("run"); };
    EXPECT_DEATH(run_app(maker.factory(), { "kelvor" }), "Kelvor could not start: test shell refused run\n$");
    EXPECT_NE(crash_log().find(":\nKelvor could not start: test shell refused run\n"), std::string::npos)
        << crash_log();
}

}
}
