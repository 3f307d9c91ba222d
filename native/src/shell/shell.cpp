#include "shell/shell.h"

#include "config/page_grant.h"
#include "shell/bridge_protocol.h"

#include <atomic>
#include <exception>
#include <set>
#include <utility>

namespace kelvor {

struct CommandReply::Channel {
    explicit Channel(Sink deliver)
        : sink(std::move(deliver))
    {
    }
    // The last copy of an unanswered reply went away: a command dropped its call. The page still gets
    // one answer, so its promise settles.
    ~Channel()
    {
        if (!answered.exchange(true))
            sink(CommandAnswer { CommandAnswer::Kind::Error, "the command ended without an answer", {} });
    }
    Sink sink;
    std::atomic<bool> answered { false };
};

CommandReply::CommandReply(Sink sink)
    : m_channel(std::make_shared<Channel>(std::move(sink)))
{
}

void CommandReply::resolve_json(std::string json_text)
{
    answer(CommandAnswer { CommandAnswer::Kind::Json, std::move(json_text), {} });
}

void CommandReply::resolve_bytes(std::vector<std::byte> bytes)
{
    answer(CommandAnswer { CommandAnswer::Kind::Bytes, {}, std::move(bytes) });
}

void CommandReply::reject(std::string error_text)
{
    answer(CommandAnswer { CommandAnswer::Kind::Error, std::move(error_text), {} });
}

bool CommandReply::answered() const
{
    return m_channel && m_channel->answered.load();
}

void CommandReply::answer(CommandAnswer answer)
{
    // A moved-from reply has no channel; the exchange makes the first of racing answers the only one.
    if (!m_channel || m_channel->answered.exchange(true))
        return;
    m_channel->sink(std::move(answer));
}

void Shell::pick_file(PickCallback done)
{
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
        if (!ids.insert(item.id).second)
            return fail("two menu items have the id \"" + item.id + "\"");
    }
    return Menu { std::move(items) };
}

tl::expected<void, RunFailure> Shell::run_setup_hook()
{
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
    for (const auto& start : std::exchange(m_early_second_starts, {}))
        deliver_second_instance(start.arguments, start.working_folder);
    return {};
}

void Shell::deliver_second_instance(const std::vector<std::string>& arguments, const std::string& working_folder)
{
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
    if (m_window_event)
        m_window_event(*this, window, event);
    return event;
}

void Shell::deliver_command(CommandCall call)
{
    // Only the handler's commands, only from the window that holds them, only from its own page. A page
    // that may not make a call learns no more than that the command does not exist.
    bool allowed = is_command_allowed(call.window.label, call.page, call.name, m_command_names);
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

void Shell::deliver_page_message(const WindowHandle& window, std::string page_address, std::string_view text,
    std::function<void(std::string script)> send_answer)
{
    // 1. Every call gets one answer, so a message that cannot be read is answered with its fault. Only one
    //    whose number could not be read is dropped: the page's script numbers every call and writes the
    //    number first, so no call of its own is waiting for an answer under a number that is not there.
    auto message = parse_bridge_message(text);
    auto id = message ? std::optional(message->id) : message.error().id;
    if (!id)
        return;
    CommandReply reply([send_answer = std::move(send_answer), id = *id](
                           CommandAnswer answer) { send_answer(bridge_answer_script(id, answer)); });
    if (!message)
        return reply.reject(std::move(message.error().text));
    // 2. The delivery admits the call or refuses it by the window and the page that made it.
    auto keep = reply;
    try {
        deliver_command(
            CommandCall { message->name, std::move(message->args), window, std::move(page_address), reply });
    } catch (const std::exception& error) {
        keep.reject(std::string("the command failed: ") + error.what());
    } catch (...) {
        keep.reject("the command failed");
    }
}

bool Shell::manage_erased(std::type_index type, std::shared_ptr<void> value)
{
    std::lock_guard lock { m_state_lock };
    return m_states.try_emplace(type, std::move(value)).second;
}

std::shared_ptr<void> Shell::state_erased(std::type_index type) const
{
    std::lock_guard lock { m_state_lock };
    auto found = m_states.find(type);
    return found == m_states.end() ? nullptr : found->second;
}

}
