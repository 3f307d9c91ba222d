#include "platform/linux/x_key_plan.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

namespace kelvor::platform {
namespace {

constexpr std::array<unsigned long, 2> no_levels { NoSymbol, NoSymbol };

// A key that we may bind, with what it carries now and how this plan has used it.
struct Spare {
    unsigned keycode { 0 };
    std::array<unsigned long, 2> levels {};
    std::size_t last_use { 0 }; // When this plan last placed a stroke on it; 0 when it has not.
    int held { 0 }; // Presses on it not yet released.
};

// A key pressed and not yet released, and the stroke that pressed it.
struct HeldKey {
    KeyStroke stroke;
    unsigned keycode { 0 };
    bool with_shift { false };
};

// The levels that a spare key gets for a keysym. A typed letter gets its lower and upper case, which the
// server makes an alphabetic key whose case Shift and Caps Lock turn; given the same letter twice, the
// key would ignore Caps Lock and clients would upper-case the letter themselves.
std::array<unsigned long, 2> levels_for(const KeyStroke& stroke)
{
    if (!stroke.is_character)
        return { stroke.keysym, stroke.keysym };
    KeySym lower = NoSymbol;
    KeySym upper = NoSymbol;
    XConvertCase(stroke.keysym, &lower, &upper);
    if (lower == upper)
        return { stroke.keysym, stroke.keysym };
    return { lower, upper };
}

class KeyPlanner {
public:
    KeyPlanner(const XKeyboardLayout& layout, std::span<const SpareBinding> earlier)
        : m_layout(layout)
    {
        for (const auto& binding : earlier) {
            if (m_layout.carries(binding.keycode, binding.levels))
                m_spares.push_back({ binding.keycode, binding.levels });
        }
        for (auto keycode : m_layout.empty_keys())
            m_spares.push_back({ keycode, no_levels });
    }

    Result<void> add(const KeyStroke& stroke)
    {
        if (stroke.is_press)
            return press(stroke);
        release(stroke);
        return {};
    }

    XKeyPlan finish()
    {
        // Bindings left from earlier plans that this one did not use are emptied; this plan's own stay
        // until the next, since clients read a key's keysyms only when they handle its event.
        XKeyPlan plan { std::move(m_steps), {} };
        for (const auto& spare : m_spares) {
            if (spare.levels == no_levels)
                continue;
            if (spare.last_use == 0)
                plan.steps.push_back({ XKeyStep::Kind::bind, spare.keycode, no_levels });
            else
                plan.bindings.push_back({ spare.keycode, spare.levels });
        }
        return plan;
    }

private:
    Result<void> press(const KeyStroke& stroke)
    {
        TRY_ASSIGN(place, place_stroke(stroke));
        if (place.with_shift) {
            TRY_ASSIGN(shift, shift_key());
            m_steps.push_back({ XKeyStep::Kind::press, shift });
        }
        m_steps.push_back({ XKeyStep::Kind::press, place.keycode });
        m_held.push_back({ stroke, place.keycode, place.with_shift });
        if (auto* spare = spare_at(place.keycode))
            ++spare->held;
        return {};
    }

    // A release goes to the key that the matching press went down on. A release without a press is
    // left out: the server ignores it for a key that is not down.
    void release(const KeyStroke& stroke)
    {
        auto matches = [&](const HeldKey& held) {
            return held.stroke.keysym == stroke.keysym && held.stroke.is_character == stroke.is_character;
        };
        auto held = std::find_if(m_held.rbegin(), m_held.rend(), matches);
        if (held == m_held.rend())
            return;
        m_steps.push_back({ XKeyStep::Kind::release, held->keycode });
        if (held->with_shift)
            m_steps.push_back({ XKeyStep::Kind::release, *m_shift_keycode });
        if (auto* spare = spare_at(held->keycode))
            --spare->held;
        m_held.erase(std::next(held).base());
    }

    // 1. A spare key already bound to this keysym; 2. the layout's own key; 3. a spare key bound now.
    Result<KeyPlace> place_stroke(const KeyStroke& stroke)
    {
        auto levels = levels_for(stroke);
        auto bound = std::ranges::find(m_spares, levels, &Spare::levels);
        if (bound != m_spares.end())
            return use(*bound, stroke);
        auto is_spare = [this](unsigned keycode) { return spare_at(keycode) != nullptr; };
        if (stroke.is_character) {
            if (auto place = m_layout.key_typing(stroke.keysym, is_spare))
                return *place;
        } else if (auto keycode = m_layout.key_giving(stroke.keysym, is_spare)) {
            return KeyPlace { *keycode, false };
        }
        auto* spare = choose_spare();
        if (!spare)
            return fail("no spare key is left to bind");
        // A key that this plan already used may not have been read yet by the client that gets it.
        if (spare->last_use != 0)
            m_steps.push_back({ XKeyStep::Kind::settle });
        m_steps.push_back({ XKeyStep::Kind::bind, spare->keycode, levels });
        spare->levels = levels;
        return use(*spare, stroke);
    }

    KeyPlace use(Spare& spare, const KeyStroke& stroke)
    {
        spare.last_use = ++m_uses;
        // On an alphabetic spare key, Shift and Caps Lock each turn the case; both together turn it back.
        bool wants_upper = spare.levels[0] != spare.levels[1] && stroke.keysym == spare.levels[1];
        bool with_shift
            = stroke.is_character && spare.levels[0] != spare.levels[1] && wants_upper != m_layout.is_caps_locked();
        return { spare.keycode, with_shift };
    }

    // An empty key first, then one that an earlier plan bound, then the one this plan used longest ago.
    Spare* choose_spare()
    {
        auto is_free = [](const Spare& spare) { return spare.held == 0; };
        for (auto& spare : m_spares) {
            if (spare.levels == no_levels)
                return &spare;
        }
        for (auto& spare : m_spares) {
            if (spare.last_use == 0 && is_free(spare))
                return &spare;
        }
        Spare* oldest = nullptr;
        for (auto& spare : m_spares) {
            if (is_free(spare) && (!oldest || spare.last_use < oldest->last_use))
                oldest = &spare;
        }
        return oldest;
    }

    Result<unsigned> shift_key()
    {
        if (!m_shift_keycode) {
            auto is_spare = [this](unsigned keycode) { return spare_at(keycode) != nullptr; };
            m_shift_keycode = m_layout.key_giving(XK_Shift_L, is_spare);
        }
        if (!m_shift_keycode)
            return fail("the keyboard has no Shift key");
        return *m_shift_keycode;
    }

    Spare* spare_at(unsigned keycode)
    {
        auto spare = std::ranges::find(m_spares, keycode, &Spare::keycode);
        return spare == m_spares.end() ? nullptr : &*spare;
    }

    const XKeyboardLayout& m_layout;
    std::vector<Spare> m_spares;
    std::vector<XKeyStep> m_steps;
    std::vector<HeldKey> m_held;
    std::optional<unsigned> m_shift_keycode;
    std::size_t m_uses { 0 };
};

}

Result<XKeyPlan> plan_key_steps(
    std::span<const KeyStroke> strokes, const XKeyboardLayout& layout, std::span<const SpareBinding> earlier)
{
    KeyPlanner planner(layout, earlier);
    for (const auto& stroke : strokes)
        TRY(planner.add(stroke));
    return planner.finish();
}

}
