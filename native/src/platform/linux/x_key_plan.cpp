#include "platform/linux/x_key_plan.h"

#include <X11/keysym.h>

#include <algorithm>

namespace kelvor::platform {
namespace {

constexpr std::array<unsigned long, 2> no_levels { NoSymbol, NoSymbol };

// A key that we may bind, with what it carries now and how this plan has used it.
struct Spare {
    unsigned keycode { 0 };
    std::array<unsigned long, 2> levels {};
    bool was_recent { false }; // Bound by an earlier plan so lately that clients may not have read it.
    std::size_t last_use { 0 }; // When this plan last placed a stroke on it; 0 when it has not.
    int held { 0 }; // Presses on it not yet released.
};

// A key pressed and not yet released, and the stroke that pressed it.
struct HeldKey {
    KeyStroke stroke;
    unsigned keycode { 0 };
    bool with_shift { false };
};

class KeyPlanner {
public:
    KeyPlanner(const XKeyboardLayout& layout, std::span<const EarlierBinding> earlier)
        : m_layout(layout)
    {
        // Earlier bindings that someone has changed since are no longer ours.
        for (const auto& [binding, is_recent] : earlier) {
            if (m_layout.carries(binding.keycode, binding.levels))
                m_spares.push_back({ binding.keycode, binding.levels, is_recent });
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
        XKeyPlan plan { std::move(m_steps), {}, {} };
        for (const auto& spare : m_spares) {
            if (spare.levels == no_levels)
                continue;
            if (spare.last_use != 0)
                plan.used.push_back({ spare.keycode, spare.levels });
            else if (spare.was_recent)
                plan.kept.push_back({ spare.keycode, spare.levels });
            else
                plan.steps.push_back({ XKeyStep::Kind::bind, spare.keycode, no_levels });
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
        std::array<unsigned long, 2> levels { stroke.keysym, stroke.keysym };
        auto bound = std::ranges::find(m_spares, levels, &Spare::levels);
        if (bound != m_spares.end())
            return use(*bound);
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
        m_steps.push_back({ XKeyStep::Kind::bind, spare->keycode, levels });
        spare->levels = levels;
        return use(*spare);
    }

    KeyPlace use(Spare& spare)
    {
        spare.last_use = ++m_uses;
        return { spare.keycode, false };
    }

    // Whether a client may still have to read the key's present keysyms.
    bool may_be_unread(const Spare& spare) const
    {
        if (spare.last_use != 0)
            return spare.last_use > m_uses_at_settle;
        return spare.was_recent && !m_has_settled;
    }

    // An empty key first, then one that no client can still be reading, longest unused first; else the
    // key used longest ago, after a pause. One pause covers every key used before it, so a long text of
    // rare characters pauses once per round of spare keys.
    Spare* choose_spare()
    {
        Spare* best = nullptr;
        auto rank = [this](const Spare& spare) {
            return std::pair(spare.levels == no_levels ? 0 : may_be_unread(spare) ? 2 : 1, spare.last_use);
        };
        for (auto& spare : m_spares) {
            if (spare.held == 0 && (!best || rank(spare) < rank(*best)))
                best = &spare;
        }
        if (best && may_be_unread(*best)) {
            m_steps.push_back({ XKeyStep::Kind::settle });
            m_uses_at_settle = m_uses;
            m_has_settled = true;
        }
        return best;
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
    std::size_t m_uses_at_settle { 0 }; // The use count at the last pause.
    bool m_has_settled { false };
};

}

Result<XKeyPlan> plan_key_steps(
    std::span<const KeyStroke> strokes, const XKeyboardLayout& layout, std::span<const EarlierBinding> earlier)
{
    KeyPlanner planner(layout, earlier);
    for (const auto& stroke : strokes)
        TRY(planner.add(stroke));
    auto plan = planner.finish();
    // Caps Lock would turn the case of typed letters, and clients apply it even to a key bound with one
    // keysym; so it is let go while text is typed and locked again after it. Shortcuts keep it as it is.
    bool types_text = std::ranges::any_of(strokes, &KeyStroke::is_character);
    if (types_text && layout.is_caps_locked()) {
        plan.steps.insert(plan.steps.begin(), { XKeyStep::Kind::unlock_caps });
        plan.steps.push_back({ XKeyStep::Kind::lock_caps });
    }
    return plan;
}

}
