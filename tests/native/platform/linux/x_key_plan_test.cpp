// GoogleTest comes before Xlib, whose macros (None, Bool, Status) would break its templates; the plan's
// header brings Xlib in.
#include <gtest/gtest.h>

#include "platform/linux/x_key_plan.h"

#include "actions/key_events.h"
#include "actions/shortcut.h"
#include "xvfb_server.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

namespace kelvor::platform {

void PrintTo(const XKeyStep& step, std::ostream* out)
{
    constexpr const char* kinds[] = { "bind", "press", "release", "settle", "unlock_caps", "lock_caps" };
    *out << "{" << kinds[static_cast<int>(step.kind)] << " " << step.keycode << std::hex << " 0x" << step.levels[0]
         << " 0x" << step.levels[1] << std::dec << "}";
}

namespace {

using Kind = XKeyStep::Kind;
constexpr std::array<unsigned long, 2> no_levels { NoSymbol, NoSymbol };

std::array<unsigned long, 2> twice(unsigned long keysym)
{
    return { keysym, keysym };
}

// A character of the CJK block as UTF-8, one that no test keyboard has.
std::string rare_character(int index)
{
    char32_t character = 0x4E00 + index;
    return { static_cast<char>(0xE0 | (character >> 12)), static_cast<char>(0x80 | ((character >> 6) & 0x3F)),
        static_cast<char>(0x80 | (character & 0x3F)) };
}

// The tests plan on the keyboard of an X server of their own; each puts the keyboard back as it found it.
class XKeyPlanTest : public testing::Test {
protected:
    static void SetUpTestSuite() { server = testing_x::XvfbServer::start(server_failure); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(server) << server_failure;
        m_display = XOpenDisplay(server->display_name().c_str());
        ASSERT_TRUE(m_display);
        m_empty = read_layout().empty_keys();
        ASSERT_GE(m_empty.size(), 3u);
    }

    void TearDown() override
    {
        if (!m_display)
            return;
        for (auto keycode : m_empty)
            bind(keycode, NoSymbol);
        XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, 0);
        XCloseDisplay(m_display);
    }

    XKeyboardLayout read_layout()
    {
        auto layout = XKeyboardLayout::read(m_display);
        EXPECT_TRUE(layout.has_value());
        return std::move(*layout);
    }

    void bind(unsigned keycode, unsigned long keysym)
    {
        KeySym levels[] = { keysym, keysym };
        XChangeKeyboardMapping(m_display, static_cast<int>(keycode), 2, levels, 1);
        XSync(m_display, False);
    }

    unsigned keycode_of(KeySym keysym) { return XKeysymToKeycode(m_display, keysym); }

    Result<XKeyPlan> plan_typing(std::string_view text, std::span<const EarlierBinding> earlier = {})
    {
        auto strokes = key_strokes_from_events(text_key_events(text));
        EXPECT_TRUE(strokes.has_value());
        return plan_key_steps(*strokes, read_layout(), earlier);
    }

    static inline std::unique_ptr<testing_x::XvfbServer> server;
    static inline std::string server_failure;
    Display* m_display { nullptr };
    std::vector<unsigned> m_empty; // The keys with no keysyms on the fresh server.
};

TEST_F(XKeyPlanTest, ShiftIsHeldAroundCharactersOnTheShiftedLevelOnly)
{
    auto plan = plan_typing("A1!");
    ASSERT_TRUE(plan.has_value()) << plan.error();
    auto shift = keycode_of(XK_Shift_L);
    auto a = keycode_of(XK_a);
    auto one = keycode_of(XK_1);
    const std::vector<XKeyStep> expected = { { Kind::press, shift }, { Kind::press, a }, { Kind::release, a },
        { Kind::release, shift }, { Kind::press, one }, { Kind::release, one }, { Kind::press, shift },
        { Kind::press, one }, { Kind::release, one }, { Kind::release, shift } };
    EXPECT_EQ(plan->steps, expected);
    EXPECT_TRUE(plan->used.empty());
}

TEST_F(XKeyPlanTest, EarlierBindingsAreReusedKeptWhileRecentAndEmptiedWhenOld)
{
    bind(m_empty[0], 0x1000436); // ж
    bind(m_empty[1], 0x100044E); // ю, recent
    bind(m_empty[2], 0x100044D); // э, old
    const EarlierBinding earlier[] = { { { m_empty[0], twice(0x1000436) }, false },
        { { m_empty[1], twice(0x100044E) }, true }, { { m_empty[2], twice(0x100044D) }, false } };
    auto plan = plan_typing("\xd0\xb6", earlier);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    const std::vector<XKeyStep> expected
        = { { Kind::press, m_empty[0] }, { Kind::release, m_empty[0] }, { Kind::bind, m_empty[2], no_levels } };
    EXPECT_EQ(plan->steps, expected);
    EXPECT_EQ(plan->used, std::vector<SpareBinding>({ { m_empty[0], twice(0x1000436) } }));
    EXPECT_EQ(plan->kept, std::vector<SpareBinding>({ { m_empty[1], twice(0x100044E) } }));
}

TEST_F(XKeyPlanTest, BindingsThatSomeoneChangedAreNotOursToEmpty)
{
    // The key once bound to ж now types "a"; another once bound key has been emptied.
    const EarlierBinding earlier[]
        = { { { keycode_of(XK_a), twice(0x1000436) }, false }, { { m_empty[0], twice(0x100044E) }, false } };
    auto plan = plan_typing("b", earlier);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    auto b = keycode_of(XK_b);
    EXPECT_EQ(plan->steps, std::vector<XKeyStep>({ { Kind::press, b }, { Kind::release, b } }));
    EXPECT_TRUE(plan->used.empty());
    EXPECT_TRUE(plan->kept.empty());
}

TEST_F(XKeyPlanTest, RareCharactersTakeTheEmptyKeysThenPauseBeforeReusingTheOldest)
{
    std::string text;
    for (std::size_t index = 0; index <= m_empty.size(); ++index)
        text += rare_character(static_cast<int>(index));
    auto plan = plan_typing(text + rare_character(0));
    ASSERT_TRUE(plan.has_value()) << plan.error();
    std::vector<XKeyStep> binds;
    std::vector<std::size_t> settles;
    for (std::size_t index = 0; index < plan->steps.size(); ++index) {
        if (plan->steps[index].kind == Kind::bind)
            binds.push_back(plan->steps[index]);
        if (plan->steps[index].kind == Kind::settle)
            settles.push_back(index);
    }
    // Every empty key once, then the first of them again, once the pause has let clients read it. The
    // first character, typed again last, has lost its key by then and is bound anew, with no second pause.
    ASSERT_EQ(binds.size(), m_empty.size() + 2);
    for (std::size_t index = 0; index < m_empty.size(); ++index)
        EXPECT_EQ(binds[index].keycode, m_empty[index]);
    EXPECT_EQ(binds[m_empty.size()].keycode, m_empty[0]);
    EXPECT_EQ(binds[m_empty.size()].levels, twice(0x1004E00 + m_empty.size()));
    EXPECT_EQ(binds[m_empty.size() + 1].keycode, m_empty[1]);
    EXPECT_EQ(binds[m_empty.size() + 1].levels, twice(0x1004E00));
    ASSERT_EQ(settles.size(), 1u);
    EXPECT_EQ(plan->steps[settles[0] + 1], binds[m_empty.size()]);
    EXPECT_EQ(plan->used.size(), m_empty.size());
}

TEST_F(XKeyPlanTest, ARecentEarlierBindingIsBoundAnewOnlyAfterAPause)
{
    // Every spare key carries a character from an earlier action.
    std::vector<EarlierBinding> earlier;
    for (std::size_t index = 0; index < m_empty.size(); ++index) {
        bind(m_empty[index], 0x1004E00 + index);
        earlier.push_back({ { m_empty[index], twice(0x1004E00 + index) }, true });
    }
    auto after_recent = plan_typing("\xd0\xb6", earlier);
    ASSERT_TRUE(after_recent.has_value()) << after_recent.error();
    ASSERT_GE(after_recent->steps.size(), 2u);
    EXPECT_EQ(after_recent->steps[0].kind, Kind::settle);
    EXPECT_EQ(after_recent->steps[1], (XKeyStep { Kind::bind, m_empty[0], twice(0x1000436) }));
    EXPECT_EQ(after_recent->kept.size(), m_empty.size() - 1);

    for (auto& binding : earlier)
        binding.is_recent = false;
    auto after_old = plan_typing("\xd0\xb6", earlier);
    ASSERT_TRUE(after_old.has_value()) << after_old.error();
    EXPECT_EQ(after_old->steps[0], (XKeyStep { Kind::bind, m_empty[0], twice(0x1000436) }));
    EXPECT_EQ(std::ranges::count(after_old->steps, Kind::settle, &XKeyStep::kind), 0);
    auto is_emptying = [](const XKeyStep& step) { return step.kind == Kind::bind && step.levels == no_levels; };
    EXPECT_EQ(std::ranges::count_if(after_old->steps, is_emptying), m_empty.size() - 1);
    EXPECT_TRUE(after_old->kept.empty());
}

TEST_F(XKeyPlanTest, CapsLockIsLetGoAroundTypedTextOnly)
{
    XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, LockMask);
    XSync(m_display, False);
    auto typing = plan_typing("a");
    ASSERT_TRUE(typing.has_value()) << typing.error();
    auto a = keycode_of(XK_a);
    EXPECT_EQ(typing->steps,
        std::vector<XKeyStep>(
            { { Kind::unlock_caps }, { Kind::press, a }, { Kind::release, a }, { Kind::lock_caps } }));

    auto keys = parse_shortcut("Ctrl+A");
    ASSERT_TRUE(keys.has_value());
    auto strokes = key_strokes_from_events(shortcut_key_events(*keys));
    ASSERT_TRUE(strokes.has_value());
    auto shortcut = plan_key_steps(*strokes, read_layout(), {});
    ASSERT_TRUE(shortcut.has_value()) << shortcut.error();
    EXPECT_EQ(std::ranges::count(shortcut->steps, Kind::unlock_caps, &XKeyStep::kind), 0);
    EXPECT_EQ(shortcut->steps.size(), 4u);
}

TEST_F(XKeyPlanTest, NoSpareKeyLeftFailsTheWholePlan)
{
    // More rare characters held down at once than there are spare keys.
    std::vector<KeyStroke> strokes;
    for (std::size_t index = 0; index <= m_empty.size(); ++index)
        strokes.push_back({ static_cast<std::uint32_t>(0x1004E00 + index), true, true });
    auto plan = plan_key_steps(strokes, read_layout(), {});
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error(), "no spare key is left to bind");
}

}
}
