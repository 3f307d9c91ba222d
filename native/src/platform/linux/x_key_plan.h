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

// A binding that an earlier plan left in place. A client reads a key's keysyms only when it handles
// the key's event, so a recent binding may not have been read yet: it is neither emptied nor bound
// anew without a pause.
struct EarlierBinding {
    SpareBinding binding;
    bool is_recent { false };
};

// One request to the X server.
struct XKeyStep {
    enum class Kind {
        bind, // Give the key the two levels; NoSymbol twice empties it again.
        press,
        release,
        settle, // Give clients time to read the keys so far, before a key that they may read is bound anew.
        unlock_caps, // Let go of Caps Lock, which
        lock_caps, // is locked again after the typed text.
    };
    Kind kind { Kind::press };
    unsigned keycode { 0 };
    std::array<unsigned long, 2> levels {};

    friend bool operator==(const XKeyStep&, const XKeyStep&) = default;
};

// The requests that produce a list of strokes, and the bindings that stay in place after them: those
// the strokes used, and recent earlier ones that they did not.
struct XKeyPlan {
    std::vector<XKeyStep> steps;
    std::vector<SpareBinding> used;
    std::vector<SpareBinding> kept;
};

// Plans the strokes on the layout. A keysym that no key gives is bound to a spare key: one with no
// keysyms, or one that an earlier plan bound; earlier bindings that are no longer recent and that this
// plan does not use are emptied at its end. A typed character that needs Shift gets it pressed around
// it, and Caps Lock is let go around typed text. Fails, before any step is planned to run, when no spare
// key is left for a keysym.
[[nodiscard]] Result<XKeyPlan> plan_key_steps(
    std::span<const KeyStroke> strokes, const XKeyboardLayout& layout, std::span<const EarlierBinding> earlier);

}
