/*
 * Holds the steps every shell realisation takes the same way: file-dialog checks, menu checks, the
 * one-time setup hook, second starts, window events, command admission, the single-instance claim
 * and a typed state registry. The setup hook is the turning point: until it succeeds,
 * deliver_second_instance queues each second start, and after it succeeds run_setup_hook replays
 * them in arrival order. The state registry locks m_state_lock because it may be called from any
 * thread.
 */
#include "shell/shell.h"

#include "config/page_grant.h"

#include <set>
#include <utility>

namespace kelvor {

void Shell::pick_file(PickCallback done)
{
    // Without add_file_dialogs, `done` runs at once on the calling thread with the error, not
    // later.
    if (!m_has_file_dialogs)
        return done(fail("file dialogs were not set up"));
    pick_impl(PickKind::File, std::move(done));
}

void Shell::pick_folder(PickCallback done)
{
    if (!m_has_file_dialogs)
        return done(fail("file dialogs were not set up"));
    pick_impl(PickKind::Folder, std::move(done));
}

Result<MenuItem> Shell::make_menu_item(std::string id, std::string text, bool enabled)
{
    if (id.empty())
        return fail("a menu item needs an id");
    return MenuItem { std::move(id), std::move(text), enabled };
}

Result<Menu> Shell::make_menu(std::vector<MenuItem> items)
{
    if (items.empty())
        return fail("a menu needs at least one item");
    // Menu events name the item by id, so two items with one id could not be told apart.
    std::set<std::string> ids;
    for (const auto& item : items) {
        // insert answers false for an id already seen; for ids "open", "quit", "open" the third
        // item fails.
        if (!ids.insert(item.id).second)
            return fail("two menu items have the id \"" + item.id + "\"");
    }
    return Menu { std::move(items) };
}

tl::expected<void, RunFailure> Shell::run_setup_hook()
{
    // A later call succeeds without running the hook again, even when the first call failed;
    // starts queued then stay queued.
    if (m_setup_done)
        return {};
    m_setup_done = true;
    if (m_setup_hook) {
        auto result = m_setup_hook(*this);
        if (!result)
            return tl::make_unexpected(RunFailure { RunFailure::Stage::Setup,
                "Failed to setup app: error encountered during setup hook: " + result.error() });
    }
    // The windows exist now: the second starts that came too early are handed over after all.
    m_setup_succeeded = true;
    // The queue is emptied before replay, and m_setup_succeeded is already true, so no replayed
    // start is queued again.
    for (const auto& start : std::exchange(m_early_second_starts, {}))
        deliver_second_instance(start.arguments, start.working_folder);
    return {};
}

void Shell::deliver_second_instance(const std::vector<std::string>& arguments, const std::string& working_folder)
{
    // Starts are queued even when no handler is set.
    if (!m_setup_succeeded) {
        m_early_second_starts.push_back({ arguments, working_folder });
        return;
    }
    if (m_second_instance)
        m_second_instance(*this, arguments, working_folder);
}

WindowEvent Shell::deliver_window_event(const WindowHandle& window, WindowEvent::Kind kind)
{
    WindowEvent event { kind };
    // The handler gets the event by reference and may change it; the caller receives the changed
    // copy.
    if (m_window_event)
        m_window_event(*this, window, event);
    return event;
}

void Shell::deliver_command(CommandCall call)
{
    // Only the handler's commands, only from the window that holds them, only from its own page. A page
    // that may not make a call learns no more than that the command does not exist.
    bool allowed = is_command_allowed(call.window.label, call.page, call.name, m_command_names);
    // On true the handler owns the reply; on false it gets the same rejection as a refused call.
    if (allowed && m_command && m_command(*this, call))
        return;
    call.reply.reject("Command " + call.name + " not found");
}

Result<bool> Shell::claim_single_instance(const std::string& identifier, std::string working_folder)
{
    if (!has_single_instance_handler())
        return true;
    platform::InstanceMessage message { arguments(), std::move(working_folder) };
    auto listener = [this](platform::InstanceMessage later) {
        post([this, later = std::move(later)] { deliver_second_instance(later.arguments, later.working_folder); });
    };
    TRY_ASSIGN(guard, platform::InstanceGuard::claim(identifier, message, listener));
    if (guard.role() == platform::InstanceGuard::Role::Secondary)
        return false;
    m_instance_guard = std::move(guard);
    return true;
}

bool Shell::manage_erased(std::type_index type, std::shared_ptr<void> value)
{
    std::lock_guard lock { m_state_lock };
    // try_emplace leaves an existing entry untouched, so a second registration of a type answers
    // false.
    return m_states.try_emplace(type, std::move(value)).second;
}

std::shared_ptr<void> Shell::state_erased(std::type_index type) const
{
    std::lock_guard lock { m_state_lock };
    auto found = m_states.find(type);
    return found == m_states.end() ? nullptr : found->second;
}

}
