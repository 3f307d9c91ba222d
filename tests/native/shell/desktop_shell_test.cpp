#include "shell/desktop_shell.h"

#include "config/app_origin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvor {
namespace {

// What the tests see of the page: the answer scripts that reached it.
struct PageRecord {
    std::vector<std::string> scripts;
};

// A window that shows the program's own page and keeps the scripts run in it.
class PageWindow {
public:
    explicit PageWindow(PageRecord& record)
        : m_record(record)
    {
    }
    Result<void> show() { return {}; }
    Result<void> unminimize() { return {}; }
    Result<void> focus() { return {}; }
    Result<void> hide() { return {}; }
    std::string page_address() const { return std::string(app_origin) + "/index.html"; }
    std::uint64_t page_generation() const { return 1; }
    void run_script(const std::string& script) { m_record.scripts.push_back(script); }

private:
    PageRecord& m_record;
};

// A desktop of no windowing system: its loop runs the posted tasks, one after the other, on the thread that
// calls `run`.
class LoopShell final : public DesktopShell<PageWindow> {
public:
    LoopShell()
        : DesktopShell({ "kelvor" })
    {
    }
    // The window's side: a message its page posted.
    void post_from_page(std::string_view text) { page_message("main", text); }

    PageRecord page;

protected:
    void post_impl(std::function<void()> task) override
    {
        std::lock_guard guard { m_lock };
        m_tasks.push_back(std::move(task));
        m_posted.notify_one();
    }
    void pick_impl(PickKind, PickCallback done) override { done(std::optional<std::string> {}); }
    Result<WindowHandle> create_window_impl(const WindowSettings&) override
    {
        return add_window(
            "main", [this] { return Result<std::unique_ptr<PageWindow>>(std::make_unique<PageWindow>(page)); });
    }
    Result<void> create_tray_impl(TraySettings) override { return {}; }

private:
    std::string working_folder() const override { return {}; }
    Result<void> open_desktop() override { return {}; }
    void run_loop() override
    {
        while (!m_quit) {
            std::function<void()> task;
            {
                std::unique_lock guard { m_lock };
                m_posted.wait(guard, [this] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }
    void quit_loop() override { m_quit = true; }
    void show_run_failure(const std::string&) override { }

    std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_tasks;
    bool m_quit { false }; // Loop thread only.
};

// One call that reached the command handler.
struct Handled {
    std::string name;
    nlohmann::json args;
    bool on_loop_thread;
};

// Runs the shell with one window; `page` posts the page's messages from the loop, and `ends` says, for each
// call handled, whether the run ends with it. Gives the calls in the order the handler got them.
std::vector<Handled> run_page(LoopShell& shell, const std::function<void(LoopShell&)>& page,
    const std::function<bool(const std::string& name)>& ends)
{
    std::vector<Handled> handled;
    auto loop_thread = std::this_thread::get_id();
    shell.set_command_handler(
        [&](Shell& running, CommandCall& call) {
            handled.push_back({ call.name, call.args, std::this_thread::get_id() == loop_thread });
            call.reply.resolve_json("null");
            if (ends(call.name))
                running.exit(0);
            return true;
        },
        { "save", "ping" });
    shell.set_setup_hook([&](Shell& running) -> Result<void> {
        TRY(running.create_window(WindowSettings {}));
        page(shell);
        return {};
    });
    auto config = std::make_shared<PackagedConfig>();
    config->identifier = "kelvor-desktop-shell-test";
    auto ran = shell.run(config);
    EXPECT_TRUE(ran.has_value());
    return handled;
}

std::vector<std::string> names_of(const std::vector<Handled>& handled)
{
    std::vector<std::string> names;
    for (const auto& call : handled)
        names.push_back(call.name);
    return names;
}

TEST(DesktopShell, CallsInPiecesAreReadOffTheLoopAndHandedOnInTheOrderPosted)
{
    auto shell = std::make_shared<LoopShell>();
    const std::string deck(3000, 'd');
    auto handled = run_page(
        *shell,
        [&](LoopShell& page) {
            // A long save, a long call that cannot be read, then a short call: the short one would be read at
            // once, and would overtake the others, if the shell did not keep the order.
            page.post_from_page(R"(+{"id":1,"name":"save","args":{"deck":")" + deck.substr(0, 1000));
            page.post_from_page("+" + deck.substr(1000, 1000));
            page.post_from_page("." + deck.substr(2000) + R"("}})");
            page.post_from_page(R"(+{"id":2,"name":)");
            page.post_from_page(".}");
            page.post_from_page(R"({"id":3,"name":"ping"})");
        },
        [](const std::string& name) { return name == "ping"; });

    EXPECT_EQ(names_of(handled), (std::vector<std::string> { "save", "ping" }));
    ASSERT_FALSE(handled.empty());
    EXPECT_EQ(handled.front().args, nlohmann::json({ { "deck", deck } }));
    for (const auto& call : handled)
        EXPECT_TRUE(call.on_loop_thread) << call.name;
    // Each of the five pieces was acknowledged, so that the page could post the next ones; a whole call
    // needs none.
    auto scripts = shell->page.scripts;
    auto acknowledged = std::erase(scripts, std::string(piece_taken_script));
    EXPECT_EQ(acknowledged, 5u);
    // Every call got its one answer, the unreadable one its fault; the fault may be settled before or after
    // the save.
    std::sort(scripts.begin(), scripts.end());
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0], "window.__kelvorAnswer(1, \"json\", \"null\");");
    EXPECT_EQ(scripts[1].rfind("window.__kelvorAnswer(2, \"error\", \"", 0), 0u) << scripts[1];
    EXPECT_EQ(scripts[2], "window.__kelvorAnswer(3, \"json\", \"null\");");
}

TEST(DesktopShell, AShortCallWithNothingBeingReadIsHandledWithinItsOwnMessage)
{
    auto shell = std::make_shared<LoopShell>();
    bool posting = false;
    bool handled_while_posting = false;
    auto handled = run_page(
        *shell,
        [&](LoopShell& page) {
            posting = true;
            page.post_from_page(R"({"id":1,"name":"ping"})");
            posting = false;
        },
        [&](const std::string&) {
            handled_while_posting = posting;
            return true;
        });
    EXPECT_EQ(names_of(handled), (std::vector<std::string> { "ping" }));
    EXPECT_TRUE(handled_while_posting);
}

TEST(DesktopShell, ALongCallPostedJustBeforeTheEndStillReachesTheHandler)
{
    auto shell = std::make_shared<LoopShell>();
    auto handled = run_page(
        *shell,
        [&](LoopShell& page) {
            // The end is asked for first, so the loop ends before the reading thread can hand the call back.
            page.exit(0);
            page.post_from_page(R"(+{"id":1,"name":"save",)");
            page.post_from_page(R"(."args":{"deck":"kept"}})");
        },
        [](const std::string&) { return false; });
    ASSERT_EQ(names_of(handled), (std::vector<std::string> { "save" }));
    EXPECT_EQ(handled.front().args, nlohmann::json({ { "deck", "kept" } }));
    EXPECT_TRUE(handled.front().on_loop_thread);
}

TEST(DesktopShell, ALongAnswerReachesThePageOnePieceATurnOfTheLoop)
{
    auto shell = std::make_shared<LoopShell>();
    auto& scripts = shell->page.scripts;
    const std::string text(3 * 1024 * 1024, 't');
    // A task that the loop runs again and again, marking each turn, until the answer is complete.
    std::function<void()> mark_turn = [&] {
        if (!scripts.empty() && scripts.back().starts_with("window.__kelvorAnswer(1,"))
            return shell->exit(0);
        scripts.push_back("turn");
        shell->post(mark_turn);
    };
    shell->set_command_handler(
        [&](Shell&, CommandCall& call) {
            call.reply.resolve_text(text);
            shell->post(mark_turn);
            return true;
        },
        { "load" });
    shell->set_setup_hook([&](Shell& running) -> Result<void> {
        TRY(running.create_window(WindowSettings {}));
        shell->post_from_page(R"({"id":1,"name":"load"})");
        return {};
    });
    auto config = std::make_shared<PackagedConfig>();
    config->identifier = "kelvor-desktop-shell-test";
    ASSERT_TRUE(shell->run(config).has_value());

    // Every piece but the first came after a turn in which other work ran.
    std::vector<std::string> answer;
    for (std::size_t index = 0; index < scripts.size(); ++index) {
        if (scripts[index] == "turn")
            continue;
        if (!answer.empty()) {
            EXPECT_EQ(scripts[index - 1], "turn") << "script " << index << " came straight after the one before";
        }
        answer.push_back(scripts[index]);
    }
    ASSERT_GE(answer.size(), 3u);
    EXPECT_EQ(std::count_if(answer.begin(), answer.end(),
                  [](const std::string& script) { return script.starts_with("window.__kelvorAnswerPiece(1, "); }),
        static_cast<std::ptrdiff_t>(answer.size() - 1));
}

}
}
