#include "actions/press_button.h"

#include "actions/run_action.h"

namespace kelvor {

PressOutcome press_button(platform::Keyboard& keyboard, const ActionsMap& actions, const std::string& button_id)
{
    // 1. Copy the entry; the map's lock is released before the action starts, so a long action never
    //    holds up a publish or another press, and a publish meanwhile does not change the running action.
    auto run = actions.find(button_id);
    if (!run)
        return PressOutcome::no_such_button();
    // 2. Run it on this connection's thread; the phone is answered once it has ended.
    auto result = run_action(keyboard, run->kind, run->value);
    if (!result)
        return PressOutcome::action_failed(std::move(result).error());
    return PressOutcome::ran();
}

}
