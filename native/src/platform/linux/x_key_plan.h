#pragma once

#include "platform/linux/x_key_strokes.h"
#include "platform/linux/x_keyboard_layout.h"
#include "util/result.h"

#include <array>
#include <span>
#include <vector>

namespace kelvor::platform {

// A key that had no keysyms and that we gave two levels of keysyms, to type what the layout lacks.
struct SpareBinding {
    unsigned keycode { 0 };
    std::array<unsigned long, 2> levels {};

    friend bool operator==(const SpareBinding&, const SpareBinding&) = default;
};

// One request to the X server.
struct XKeyStep {
    enum class Kind {
        bind, // Give the key the two levels; NoSymbol twice empties it again.
        press,
        release,
        settle, // Wait until clients have read the keys so far, before a key that they used is bound anew.
    };
    Kind kind { Kind::press };
    unsigned keycode { 0 };
    std::array<unsigned long, 2> levels {};

    friend bool operator==(const XKeyStep&, const XKeyStep&) = default;
};

// The requests that produce a list of strokes, and the spare bindings in place after them.
struct XKeyPlan {
    std::vector<XKeyStep> steps;
    std::vector<SpareBinding> bindings;
};

// Plans the strokes on the layout. A keysym that no key gives is bound to a spare key: one with no
// keysyms, or one that an earlier plan bound (`earlier`), which this plan empties again when it does not
// need it. A typed character that needs Shift gets it pressed around it. Fails, before any step is
// planned to run, when no spare key is left for a keysym.
[[nodiscard]] Result<XKeyPlan> plan_key_steps(
    std::span<const KeyStroke> strokes, const XKeyboardLayout& layout, std::span<const SpareBinding> earlier);

}
