#pragma once

#include <string>
#include <variant>

namespace kelvor {

// What one press of a button id gave.
struct PressOutcome {
    struct Ran { };
    struct NoSuchButton { };
    struct ActionFailed {
        std::string message; // The action's own sentence, shown on the phone.
    };
    std::variant<Ran, NoSuchButton, ActionFailed> value;

    static PressOutcome ran() { return { Ran {} }; }
    static PressOutcome no_such_button() { return { NoSuchButton {} }; }
    static PressOutcome action_failed(std::string message) { return { ActionFailed { std::move(message) } }; }
};

}
