#include "platform/keyboard.h"

#include "platform/linux/x_connection.h"
#include "platform/linux/x_key_pause_hook.h"
#include "platform/linux/x_key_plan.h"
#include "platform/linux/x_key_strokes.h"
#include "platform/linux/x_keyboard_layout.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kelvor::platform {
namespace {

constexpr std::string_view keys_blocked_message = "The system blocked the keys";

// How long clients get to read keys before a spare key that they may read gets other keysyms: the pause
// inside an action, and the age below which an earlier action's binding is left alone.
constexpr auto settle_time = std::chrono::milliseconds(200);
constexpr auto recent_time = std::chrono::seconds(2);

struct RememberedBinding {
    SpareBinding binding;
    std::chrono::steady_clock::time_point used_at;
};

}

// What actions share, under its mutex, which lets one action's events through at a time so that two
// actions never mix on the display or bind the same spare key: the connection that they send through,
// kept open from one action to the next, and the spare keys that earlier actions left bound on a display.
struct Keyboard::State {
    std::mutex mutex;
    std::optional<XConnection> connection;
    std::string bindings_display;
    std::vector<RememberedBinding> bindings;
    std::function<void()> pause_hook;
};

namespace {

using KeyboardState = Keyboard::State;

// The bindings that earlier actions left on this display.
std::vector<RememberedBinding> remembered_on(const KeyboardState& keyboard, const std::string& display_name)
{
    return keyboard.bindings_display == display_name ? keyboard.bindings : std::vector<RememberedBinding> {};
}

std::vector<EarlierBinding> earlier_bindings(const std::vector<RememberedBinding>& remembered)
{
    auto now = std::chrono::steady_clock::now();
    std::vector<EarlierBinding> earlier;
    earlier.reserve(remembered.size());
    for (const auto& [binding, used_at] : remembered)
        earlier.push_back({ binding, now - used_at < recent_time });
    return earlier;
}

// Remembers the bindings that the plan leaves. After a failed run, the earlier ones stay remembered too,
// as the run may not have emptied them; the next plan checks which still hold.
void remember_bindings(KeyboardState& keyboard, std::string display_name,
    const std::vector<RememberedBinding>& remembered, const XKeyPlan& plan, bool ran)
{
    auto now = std::chrono::steady_clock::now();
    std::vector<RememberedBinding> next;
    for (const auto& binding : plan.used)
        next.push_back({ binding, now });
    for (const auto& old : remembered) {
        bool is_kept = std::ranges::find(plan.kept, old.binding) != plan.kept.end();
        bool is_used = std::ranges::find(plan.used, old.binding) != plan.used.end();
        if ((is_kept || !ran) && !is_used)
            next.push_back(old);
    }
    keyboard.bindings_display = std::move(display_name);
    keyboard.bindings = std::move(next);
}

Result<void> require_xtest(Display* display)
{
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor))
        return fail("the X server has no XTest extension");
    return {};
}

void set_caps_lock(Display* display, bool locked)
{
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, locked ? LockMask : 0);
}

// Lets go of the keys still down and locks Caps Lock again if it was let go, after a failed run.
void undo_held_state(XConnection& connection, const std::vector<unsigned>& down, bool caps_let_go)
{
    for (auto keycode = down.rbegin(); keycode != down.rend(); ++keycode)
        XTestFakeKeyEvent(connection.display(), *keycode, False, CurrentTime);
    if (caps_let_go)
        set_caps_lock(connection.display(), true);
    (void)connection.sync(); // The first failure is the one reported.
}

// Runs the steps and waits for the server to handle them. At the first failure seen (at a pause or at
// the end) it stops, and leaves no key held down and Caps Lock as it found it.
Result<void> run_steps(
    XConnection& connection, std::span<const XKeyStep> steps, const std::function<void()>& pause_hook)
{
    auto* display = connection.display();
    std::vector<unsigned> down;
    bool caps_let_go = false;
    for (const auto& step : steps) {
        switch (step.kind) {
        case XKeyStep::Kind::bind: {
            KeySym levels[] = { step.levels[0], step.levels[1] };
            XChangeKeyboardMapping(display, static_cast<int>(step.keycode), 2, levels, 1);
            break;
        }
        case XKeyStep::Kind::press:
            XTestFakeKeyEvent(display, step.keycode, True, CurrentTime);
            down.push_back(step.keycode);
            break;
        case XKeyStep::Kind::release:
            XTestFakeKeyEvent(display, step.keycode, False, CurrentTime);
            std::erase(down, step.keycode);
            break;
        case XKeyStep::Kind::settle:
            if (auto synced = connection.sync(); !synced) {
                undo_held_state(connection, down, caps_let_go);
                return synced;
            }
            if (pause_hook)
                pause_hook();
            std::this_thread::sleep_for(settle_time);
            break;
        case XKeyStep::Kind::unlock_caps:
        case XKeyStep::Kind::lock_caps:
            caps_let_go = step.kind == XKeyStep::Kind::unlock_caps;
            set_caps_lock(display, !caps_let_go);
            break;
        }
    }
    auto synced = connection.sync();
    if (!synced)
        undo_held_state(connection, down, caps_let_go);
    return synced;
}

// The display that a connection made now would reach.
std::string display_named_now()
{
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}

Result<XConnection> open_with_xtest()
{
    TRY_ASSIGN(connection, XConnection::open());
    TRY(require_xtest(connection.display()));
    return connection;
}

// The kept connection, made anew when there is none or $DISPLAY names another display now, with the
// layout read through it. Reading the layout is an action's first request, so a kept connection whose
// server went away or was restarted since fails there, before any key is sent; a new connection then
// takes its place and the action goes to the display as it is now, as the person pressing expects.
Result<XKeyboardLayout> connect_and_read_layout(KeyboardState& keyboard)
{
    auto& kept = keyboard.connection;
    if (kept && DisplayString(kept->display()) != display_named_now())
        kept.reset();
    if (kept) {
        if (auto layout = XKeyboardLayout::read(kept->display()))
            return layout;
        kept.reset();
    }
    TRY_ASSIGN(connection, open_with_xtest());
    kept.emplace(std::move(connection));
    return XKeyboardLayout::read(kept->display());
}

Result<void> send_under_lock(KeyboardState& keyboard, std::span<const KeyEvent> events)
{
    // 1. The strokes, before any connection: a key that X cannot name sends nothing.
    TRY_ASSIGN(strokes, key_strokes_from_events(events));
    // 2. The display, with the extensions that typing needs, and its layout as it stands now.
    TRY_ASSIGN(layout, connect_and_read_layout(keyboard));
    auto& connection = *keyboard.connection;
    // 3. The whole plan before the first key, so that a keysym with no key sends nothing.
    std::string display_name = DisplayString(connection.display());
    auto remembered = remembered_on(keyboard, display_name);
    TRY_ASSIGN(plan, plan_key_steps(strokes, layout, earlier_bindings(remembered)));
    // 4. One batch, ended by waiting for the server, so that every event is in before the answer.
    auto ran = run_steps(connection, plan.steps, keyboard.pause_hook);
    remember_bindings(keyboard, std::move(display_name), remembered, plan, ran.has_value());
    return ran;
}

}

Keyboard::Keyboard()
    : m_state(std::make_unique<State>())
{
}

// The connection, when one is open, closes with the last holder of the keyboard.
Keyboard::~Keyboard() = default;

void set_key_pause_hook(Keyboard& keyboard, std::function<void()> hook)
{
    auto& state = keyboard.state();
    std::lock_guard lock(state.mutex);
    state.pause_hook = std::move(hook);
}

Result<void> Keyboard::deliver(std::span<const KeyEvent> events)
{
    std::lock_guard lock(m_state->mutex);
    if (!send_under_lock(*m_state, events)) {
        // The connection may be broken or hold an error that it already reported; the next action
        // starts on a new one.
        m_state->connection.reset();
        return fail(std::string(keys_blocked_message));
    }
    return {};
}

}
