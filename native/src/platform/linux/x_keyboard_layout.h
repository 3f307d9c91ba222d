#pragma once

#include "util/result.h"

#include <X11/XKBlib.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelvor::platform {

// Where a keysym is on the keyboard: the key, and whether Shift must be held with it.
struct KeyPlace {
    unsigned keycode { 0 };
    bool with_shift { false };
};

// The keyboard layout of an X display as it stands when read: every key's keysyms in every group and
// level, the active group and the locked modifiers (Caps Lock, Num Lock).
class XKeyboardLayout {
public:
    // Reads the layout through the XKB extension, which every X server of our time has.
    [[nodiscard]] static Result<XKeyboardLayout> read(Display* display);

    // The key that gives `keysym` in the active group with no modifier held at all, as a shortcut key is
    // meant; keys for which `skip` is true are passed over.
    std::optional<unsigned> key_giving(unsigned long keysym, const std::function<bool(unsigned)>& skip) const;

    // The key, plain or with Shift, that types `keysym` in the active group under the locks in force
    // other than Caps Lock, as typed text is meant; keys for which `skip` is true are passed over.
    std::optional<KeyPlace> key_typing(unsigned long keysym, const std::function<bool(unsigned)>& skip) const;

    // Whether Caps Lock is on.
    bool is_caps_locked() const;

    // The keys that carry no keysym at all, in the order of their codes.
    std::vector<unsigned> empty_keys() const;

    // Whether the key carries exactly the two levels given (a key bound with equal levels counts too).
    bool carries(unsigned keycode, std::array<unsigned long, 2> levels) const;

private:
    struct FreeKeyboard {
        void operator()(XkbDescPtr description) const { XkbFreeKeyboard(description, 0, True); }
    };
    XKeyboardLayout(std::unique_ptr<XkbDescRec, FreeKeyboard> description, XkbStateRec state);

    // The keysym that the key gives with these modifiers in the active group, as a client reads it.
    unsigned long keysym_of(unsigned keycode, unsigned modifiers) const;

    std::unique_ptr<XkbDescRec, FreeKeyboard> m_description;
    XkbStateRec m_state;
};

}
