#pragma once

#include "actions/actions_map.h"
#include "platform/keyboard.h"
#include "server/press_outcome.h"

#include <string>

namespace kelvor {

// A phone's press of `button_id`: copies that button's action out of the map and runs it with no lock
// held; keys go to `keyboard`. No entry gives NoSuchButton; an action's failure gives ActionFailed with
// its message.
PressOutcome press_button(platform::Keyboard& keyboard, const ActionsMap& actions, const std::string& button_id);

}
