#include "platform/keyboard.h"

#include "platform/linux/x_connection.h"
#include "platform/linux/x_key_plan.h"
#include "platform/linux/x_key_strokes.h"
#include "platform/linux/x_keyboard_layout.h"

#include <X11/extensions/XTest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace kelvor::platform {
namespace {

constexpr std::string_view keys_blocked_message = "The system blocked the keys";

// How long clients get to read the keys typed so far before a spare key they used gets other keysyms.
constexpr auto settle_time = std::chrono::milliseconds(40);

// One action's events at a time, so that two actions never mix on the display; and the spare keys bound
// by the last action, which keep their keysyms until the next one (see XKeyPlan).
std::mutex keyboard_mutex;
struct LastBindings {
    std::string display_name;
    std::vector<SpareBinding> bindings;
};
LastBindings last_bindings;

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

// Runs the steps; after an X error, lets go of every key they left down, so that no modifier stays held.
Result<void> run_steps(XConnection& connection, std::span<const XKeyStep> steps)
{
    auto* display = connection.display();
    std::vector<unsigned> down;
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
            (void)connection.sync(); // An error here is reported by the final sync all the same.
            std::this_thread::sleep_for(settle_time);
            break;
        }
    }
    auto synced = connection.sync();
    if (synced)
        return {};
    for (auto keycode = down.rbegin(); keycode != down.rend(); ++keycode)
        XTestFakeKeyEvent(display, *keycode, False, CurrentTime);
    (void)connection.sync(); // The first error is the one reported.
    return synced;
}

Result<void> send_under_lock(std::span<const KeyEvent> events)
{
    // 1. The strokes, before any connection: a key that X cannot name sends nothing.
    TRY_ASSIGN(strokes, key_strokes_from_events(events));
    // 2. The display, with the extensions that typing needs.
    TRY_ASSIGN(connection, XConnection::open());
    TRY(require_xtest(connection.display()));
    TRY_ASSIGN(layout, XKeyboardLayout::read(connection.display()));
    // 3. The whole plan before the first key, so that a keysym with no key sends nothing.
    std::string display_name = DisplayString(connection.display());
    std::span<const SpareBinding> earlier;
    if (last_bindings.display_name == display_name)
        earlier = last_bindings.bindings;
    TRY_ASSIGN(plan, plan_key_steps(strokes, layout, earlier));
    // 4. One batch, ended by waiting for the server, so that every event is in before the answer. A run
    //    that fails part-way may leave earlier bindings in place; the next plan checks which still hold.
    auto remembered = plan.bindings;
    auto ran = run_steps(connection, plan.steps);
    if (!ran)
        remembered.insert(remembered.end(), earlier.begin(), earlier.end());
    last_bindings = { display_name, std::move(remembered) };
    return ran;
}

}

Result<void> deliver_key_events(std::span<const KeyEvent> events)
{
    std::lock_guard lock(keyboard_mutex);
    if (!send_under_lock(events))
        return fail(std::string(keys_blocked_message));
    return {};
}

}
