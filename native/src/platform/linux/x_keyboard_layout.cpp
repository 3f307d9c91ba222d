#include "platform/linux/x_keyboard_layout.h"

#include <algorithm>

namespace kelvor::platform {

Result<XKeyboardLayout> XKeyboardLayout::read(Display* display)
{
    std::unique_ptr<XkbDescRec, FreeKeyboard> description(XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd));
    if (!description)
        return fail("the X server gave no keyboard map");
    XkbStateRec state {};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return fail("the X server gave no keyboard state");
    return XKeyboardLayout(std::move(description), state);
}

XKeyboardLayout::XKeyboardLayout(std::unique_ptr<XkbDescRec, FreeKeyboard> description, XkbStateRec state)
    : m_description(std::move(description))
    , m_state(state)
{
}

unsigned long XKeyboardLayout::keysym_of(unsigned keycode, unsigned modifiers) const
{
    unsigned consumed = 0;
    KeySym keysym = NoSymbol;
    auto core_state = XkbBuildCoreState(modifiers, m_state.group);
    if (!XkbTranslateKeyCode(m_description.get(), keycode, core_state, &consumed, &keysym))
        return NoSymbol;
    return keysym;
}

std::optional<unsigned> XKeyboardLayout::key_giving(
    unsigned long keysym, const std::function<bool(unsigned)>& skip) const
{
    for (unsigned keycode = m_description->min_key_code; keycode <= m_description->max_key_code; ++keycode) {
        if (!skip(keycode) && keysym_of(keycode, 0) == keysym)
            return keycode;
    }
    return std::nullopt;
}

std::optional<KeyPlace> XKeyboardLayout::key_typing(
    unsigned long keysym, const std::function<bool(unsigned)>& skip) const
{
    // The locks count as they are, but for Caps Lock, which is let go while text is typed; a modifier
    // that someone holds down is not ours to undo.
    unsigned locks = m_state.locked_mods & ~LockMask;
    for (bool with_shift : { false, true }) {
        for (unsigned keycode = m_description->min_key_code; keycode <= m_description->max_key_code; ++keycode) {
            if (!skip(keycode) && keysym_of(keycode, locks | (with_shift ? ShiftMask : 0)) == keysym)
                return KeyPlace { keycode, with_shift };
        }
    }
    return std::nullopt;
}

bool XKeyboardLayout::is_caps_locked() const
{
    return (m_state.locked_mods & LockMask) != 0;
}

std::vector<unsigned> XKeyboardLayout::empty_keys() const
{
    std::vector<unsigned> keys;
    for (unsigned keycode = m_description->min_key_code; keycode <= m_description->max_key_code; ++keycode) {
        auto count = XkbKeyNumSyms(m_description.get(), keycode);
        const KeySym* keysyms = XkbKeySymsPtr(m_description.get(), keycode);
        if (std::all_of(keysyms, keysyms + count, [](KeySym keysym) { return keysym == NoSymbol; }))
            keys.push_back(keycode);
    }
    return keys;
}

bool XKeyboardLayout::carries(unsigned keycode, std::array<unsigned long, 2> levels) const
{
    if (keycode < m_description->min_key_code || keycode > m_description->max_key_code)
        return false;
    // The server may fold two equal levels into one, so every keysym of the key must be one of the two,
    // the first level first.
    auto count = XkbKeyNumSyms(m_description.get(), keycode);
    const KeySym* keysyms = XkbKeySymsPtr(m_description.get(), keycode);
    if (count == 0 || XkbKeyNumGroups(m_description.get(), keycode) != 1 || keysyms[0] != levels[0])
        return false;
    return std::all_of(
        keysyms, keysyms + count, [&](KeySym keysym) { return keysym == levels[0] || keysym == levels[1]; });
}

}
