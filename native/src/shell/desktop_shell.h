#pragma once

#include "config/packaged_config.h"
#include "shell/shell.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace kelvor {

// What the desktop shells share: the packaged configuration, and their windows kept by label, through which
// the window operations and the page's bridge work. `Window` is a shell's top-level window with a web view:
// `show`, `unminimize`, `focus` and `hide` (each a Result<void>), `page_address()`, `page_generation()` and
// `run_script(script)`. Main thread only, like the operations it serves.
template <typename Window> class DesktopShell : public Shell {
protected:
    using Shell::Shell;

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

    // Delivers a message that the page of window `label` posted to the bridge. The answer goes to the page
    // that asked: one that has been replaced since (a reload) gets none, so that the new page's call with the
    // same number is not settled by it.
    void window_page_message(const std::string& label, std::string_view text)
    {
        auto* window = m_windows.at(label).get();
        auto generation = window->page_generation();
        deliver_page_message(WindowHandle { label }, window->page_address(), text,
            [weak_shell = weak_from_this(), label, generation](std::string script) {
                // A worker thread may answer after the run has ended and the shell has gone: the answer then
                // has no page to reach. The handle taken to post it goes with the task, so that the shell,
                // should that be its last holder, ends on the main thread and never on the worker's.
                auto shell = std::static_pointer_cast<DesktopShell>(weak_shell.lock());
                if (!shell)
                    return;
                auto& poster = *shell;
                poster.post([shell = std::move(shell), label, generation, script = std::move(script)] {
                    auto found = shell->m_windows.find(label);
                    if (found != shell->m_windows.end() && found->second->page_generation() == generation)
                        found->second->run_script(script);
                });
            });
    }

    // Forgets window `label`, which the desktop has destroyed. The window object is still on the stack of its
    // own handler; it goes once that has returned, unless a new window has taken its label meanwhile.
    void forget_window(const std::string& label)
    {
        post([this, label, gone = m_windows.at(label).get()] {
            auto found = m_windows.find(label);
            if (found != m_windows.end() && found->second.get() == gone)
                m_windows.erase(found);
        });
    }

    std::shared_ptr<const PackagedConfig> m_config;

private:
    Result<void> on_window(const WindowHandle& handle, Result<void> (Window::*operation)())
    {
        auto found = m_windows.find(handle.label);
        if (found == m_windows.end())
            return fail("there is no window labelled \"" + handle.label + "\"");
        return (found->second.get()->*operation)();
    }

    std::map<std::string, std::unique_ptr<Window>> m_windows;
};

}
