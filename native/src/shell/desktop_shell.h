#pragma once

#include "config/packaged_config.h"
#include "platform/serial_jobs.h"
#include "shell/bridge_protocol.h"
#include "shell/call_pieces.h"
#include "shell/shell.h"
#include "shell/window_owner.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvor {

// What the desktop shells share: the run from the claim of the instance to the end of the event loop, the
// packaged configuration, and their windows kept by label, through which the window operations and the page's
// bridge work. `Window` is a shell's top-level window with a web view: `show`, `unminimize`, `focus` and
// `hide` (each a Result<void>), `page_address()`, `page_generation()` and `run_script(script)`. `Owner` is
// what its windows report to, a `WindowOwner` or an interface built on it; this class answers the reports
// that every desktop answers alike. Main thread only, like the operations it serves.
template <typename Window, typename Owner = WindowOwner> class DesktopShell : public Shell, protected Owner {
protected:
    using Shell::Shell;

    static constexpr std::size_t reader_stack_bytes = 8 * 1024 * 1024;

    // The steps of the run that each desktop takes its own way, in the order the run takes them.

    // Makes what a later start needs to reach this instance; called before the instance is claimed.
    virtual Result<void> prepare_instance_claim() { return {}; }
    // The process's working folder, as a later start hands it to this one; empty when it has none.
    virtual std::string working_folder() const = 0;
    // Opens the desktop and makes what every window shares; the error says why the program cannot show.
    virtual Result<void> open_desktop() = 0;
    // Runs the event loop on the calling thread until `quit_loop`.
    virtual void run_loop() = 0;
    // Ends the event loop once the task that asks has returned. Main thread.
    virtual void quit_loop() = 0;
    // Tells the user why the program cannot go on, in a way that needs no terminal.
    virtual void show_run_failure(const std::string& text) = 0;

    // Ends the event loop; `run` then gives back `failure`. Main thread.
    void end_run(RunFailure failure)
    {
        m_run_failure = std::move(failure);
        quit_loop();
    }

    tl::expected<int, RunFailure> run_impl(std::shared_ptr<const PackagedConfig> config) final
    {
        m_config = std::move(config);
        auto ran = start_and_run();
        // Started from a menu or at login, the program has no terminal that would show why it cannot go on:
        // the user is told before the start-up records the failure and ends.
        if (!ran)
            show_run_failure(run_failure_text(ran.error()));
        return ran;
    }

    void exit_impl(int code) final
    {
        post([this, code] {
            m_exit_code = code;
            quit_loop();
        });
    }

    const std::vector<WindowSettings>& window_definitions_impl() const override { return m_config->windows; }

    std::optional<WindowHandle> find_window_impl(const std::string& label) const override
    {
        if (!m_windows.contains(label))
            return std::nullopt;
        return WindowHandle { label };
    }
    Result<void> show_window_impl(const WindowHandle& window) override { return on_window(window, &Window::show); }
    Result<void> unminimize_window_impl(const WindowHandle& window) override
    {
        return on_window(window, &Window::unminimize);
    }
    Result<void> focus_window_impl(const WindowHandle& window) override { return on_window(window, &Window::focus); }
    Result<void> hide_window_impl(const WindowHandle& window) override { return on_window(window, &Window::hide); }

    std::optional<AppIcon> default_window_icon_impl() const override
    {
        if (!m_config || !m_config->default_window_icon)
            return std::nullopt;
        return app_icon_of(*m_config->default_window_icon);
    }

    // Fails when a window has the label already; `make` builds the window only when it does not.
    template <typename Make> Result<WindowHandle> add_window(const std::string& label, Make make)
    {
        if (m_windows.contains(label))
            return fail("a window labelled \"" + label + "\" exists already");
        Result<std::unique_ptr<Window>> made = make();
        if (!made)
            return fail(std::move(made).error());
        m_windows.emplace(label, std::move(*made));
        return WindowHandle { label };
    }

    WindowEvent window_event(const std::string& label, WindowEvent::Kind kind) final
    {
        return deliver_window_event(WindowHandle { label }, kind);
    }

    // The answer goes to the page that asked: one that has been replaced since (a reload) gets none, so that
    // the new page's call with the same number is not settled by it. A call that came in pieces (a save with
    // pictures, tens of megabytes) is joined and read off the loop; so is every call the page posts while one
    // is still being read, so that the command handler gets the calls in the order they were posted. Each piece
    // taken is acknowledged to the page, which posts the next ones only then.
    void page_message(const std::string& label, std::string_view text) final
    {
        auto* window = m_windows.at(label).get();
        auto generation = window->page_generation();
        if (is_call_piece(text))
            answer_to_page(label, generation)({ std::string(piece_taken_script) });
        m_pieces[label].take(generation, text, [&](PostedCall posted) {
            auto answer = answer_to_page(label, generation);
            if (posted.in_pieces() || m_calls_being_read > 0)
                return read_off_loop(label, window->page_address(), std::move(posted), std::move(answer));
            auto call
                = read_bridge_call(posted.whole, WindowHandle { label }, window->page_address(), std::move(answer));
            if (call)
                deliver_page_call(std::move(*call));
        });
    }

    // The window object is still on the stack of its own handler; it goes once that has returned, unless a
    // new window has taken its label meanwhile.
    void window_destroyed(const std::string& label) final
    {
        post([this, label, gone = m_windows.at(label).get()] {
            auto found = m_windows.find(label);
            if (found != m_windows.end() && found->second.get() == gone) {
                m_windows.erase(found);
                m_pieces.erase(label);
            }
        });
    }

    std::shared_ptr<const PackagedConfig> m_config;

private:
    tl::expected<int, RunFailure> start_and_run()
    {
        // 1. A second start hands over and ends before it opens the desktop, so it works even where the first
        //    one's desktop is out of its reach, and it never reaches the setup hook.
        if (auto prepared = prepare_instance_claim(); !prepared)
            return failed_build(std::move(prepared).error());
        auto goes_on = claim_single_instance(m_config->identifier, working_folder());
        if (!goes_on)
            return failed_build(std::move(goes_on).error());
        if (!*goes_on)
            return 0;

        // 2. The desktop, and what every window shares.
        if (auto opened = open_desktop(); !opened)
            return failed_build(std::move(opened).error());

        // 3. The setup hook runs once the loop turns; a failure ends the loop and comes back as the run's.
        post([this] {
            if (auto setup = run_setup_hook(); !setup)
                end_run(std::move(setup.error()));
        });
        run_loop();
        // 4. The calls that the page posted before the end still reach the command handler: a save among them
        //    is written before the program ends.
        m_reader.wait_until_idle();
        deliver_read_calls();
        if (m_run_failure)
            return tl::make_unexpected(*m_run_failure);
        return m_exit_code;
    }

    static tl::unexpected<RunFailure> failed_build(std::string reason)
    {
        return tl::make_unexpected(RunFailure { RunFailure::Stage::Build, std::move(reason) });
    }

    // Hands the scripts that settle a call to the page of window `label`, while it shows page `generation`.
    std::function<void(std::vector<std::string> scripts)> answer_to_page(
        const std::string& label, std::uint64_t generation)
    {
        return [weak_shell = weak_from_this(), label, generation](std::vector<std::string> scripts) {
            if (!scripts.empty())
                post_page_script(
                    weak_shell, label, generation, std::make_shared<std::vector<std::string>>(std::move(scripts)), 0);
        };
    }

    // Runs script `next` of `scripts` in a task of its own and only then posts the one after it: tasks that
    // are all waiting at once run in one turn of the loop, and a long answer's pieces (a megabyte each) would
    // hold it as long as all of them together. A worker thread may answer after the run has ended and the
    // shell has gone: the answer then has no page to reach. The handle taken to post a script goes with its
    // task, so that the shell, should that be its last holder, ends on the main thread, never on a worker's.
    static void post_page_script(const std::weak_ptr<Shell>& weak_shell, const std::string& label,
        std::uint64_t generation, std::shared_ptr<std::vector<std::string>> scripts, std::size_t next)
    {
        auto shell = std::static_pointer_cast<DesktopShell>(weak_shell.lock());
        if (!shell)
            return;
        auto& poster = *shell;
        poster.post([shell = std::move(shell), label, generation, scripts = std::move(scripts), next]() mutable {
            auto found = shell->m_windows.find(label);
            // A page that has been replaced meanwhile gets none of the rest either.
            if (found == shell->m_windows.end() || found->second->page_generation() != generation)
                return;
            found->second->run_script((*scripts)[next]);
            if (next + 1 < scripts->size())
                post_page_script(shell, label, generation, std::move(scripts), next + 1);
        });
    }

    // Reads the call on the reading thread, which takes one call after the other, and hands it to the loop.
    void read_off_loop(const std::string& label, std::string page_address, PostedCall posted,
        std::function<void(std::vector<std::string>)> answer)
    {
        ++m_calls_being_read;
        // A message posted whole lives only as long as the page's message: the job keeps a copy, as a call of
        // one piece.
        if (!posted.in_pieces())
            posted.pieces.emplace_back(posted.whole);
        posted.whole = {};
        // `this` outlives the job: the run waits for the reading thread before it ends, and so does the
        // queue, which goes first of all the members.
        m_reader.add([this, label, page_address = std::move(page_address), posted = std::move(posted),
                         answer = std::move(answer)]() mutable {
            auto text = posted_call_text(posted);
            posted = {};
            auto call = read_bridge_call(text, WindowHandle { label }, std::move(page_address), std::move(answer));
            {
                std::lock_guard guard { m_read_lock };
                m_read_calls.push_back(std::move(call));
            }
            post([weak_shell = weak_from_this()] {
                if (auto shell = std::static_pointer_cast<DesktopShell>(weak_shell.lock()))
                    shell->deliver_read_calls();
            });
        });
    }

    // Hands on, in order, the calls that the reading thread has read so far.
    void deliver_read_calls()
    {
        std::deque<std::optional<CommandCall>> read;
        {
            std::lock_guard guard { m_read_lock };
            read.swap(m_read_calls);
        }
        for (auto& call : read) {
            --m_calls_being_read;
            if (call)
                deliver_page_call(std::move(*call));
        }
    }

    // The delivery admits the call or refuses it by the window and the page that made it. A command that
    // throws still answers the page, whose promise would otherwise never settle.
    void deliver_page_call(CommandCall call)
    {
        auto keep = call.reply;
        try {
            deliver_command(std::move(call));
        } catch (const std::exception& error) {
            keep.reject(std::string("the command failed: ") + error.what());
        } catch (...) {
            keep.reject("the command failed");
        }
    }

    Result<void> on_window(const WindowHandle& handle, Result<void> (Window::*operation)())
    {
        auto found = m_windows.find(handle.label);
        if (found == m_windows.end())
            return fail("there is no window labelled \"" + handle.label + "\"");
        return (found->second.get()->*operation)();
    }

    std::map<std::string, std::unique_ptr<Window>> m_windows;
    std::optional<RunFailure> m_run_failure;
    int m_exit_code { 0 };
    std::map<std::string, CallPieces> m_pieces; // By window label.
    // Calls handed to the reading thread and not yet delivered; main thread only.
    std::size_t m_calls_being_read { 0 };
    std::mutex m_read_lock;
    std::deque<std::optional<CommandCall>> m_read_calls; // Read, in order, waiting for the loop.
    // Reading JSON recurses as deep as the values nest: the thread has a main thread's stack. Last, so that it
    // goes first: its jobs use the members above.
    platform::SerialJobs m_reader { platform::start_os_thread, reader_stack_bytes };
};

}
