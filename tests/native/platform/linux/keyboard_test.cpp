#include "actions/key_events.h"
#include "actions/media_keys.h"
#include "actions/send_key_events.h"
#include "actions/shortcut.h"
#include "platform/linux/x_key_pause_hook.h"
#include "poll_until.h"
#include "x_server_clients.h"
#include "x_window_fixture.h"
#include "xvfb_server.h"

// GoogleTest comes before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <latch>
#include <thread>

namespace kelvor {
namespace {

using namespace std::chrono_literals;
using testing_support::poll_until;
using testing_x::rare_text;
using testing_x::ReceivedKey;
using testing_x::typed_text;

// How long a test waits for keys to arrive, or for the server to count its clients anew.
constexpr auto patience = testing_support::patient_bound;

class XKeyboardDelivery : public testing_x::XWindowTest {
protected:
    // One keyboard for the suite's display, as the program has one for its run: the spare keys that one
    // test leaves bound are known to the next, which would otherwise find none left.
    static void SetUpTestSuite()
    {
        XWindowTest::SetUpTestSuite();
        suite_keyboard = std::make_unique<platform::Keyboard>();
    }
    static void TearDownTestSuite()
    {
        suite_keyboard.reset();
        XWindowTest::TearDownTestSuite();
    }
    static inline std::unique_ptr<platform::Keyboard> suite_keyboard;
    platform::Keyboard& keyboard { *suite_keyboard };

    // Sends the events and waits until the window has seen `count` of them.
    std::vector<ReceivedKey> send_and_receive(std::span<const KeyEvent> events, std::size_t count)
    {
        recorder->clear();
        auto sent = send_key_events(keyboard, events);
        EXPECT_TRUE(sent.has_value()) << sent.error();
        return recorder->wait_until([&](const auto& keys) { return keys.size() >= count; }, patience);
    }

    // Presses and releases one key and checks that the window gets exactly that key, alone.
    void expect_single_key(const ShortcutKey& key, KeySym keysym)
    {
        auto received = send_and_receive(shortcut_key_events(std::span(&key, 1)), 2);
        ASSERT_EQ(received.size(), 2u);
        EXPECT_TRUE(received[0].is_press);
        EXPECT_EQ(received[0].keysym, keysym) << XKeysymToString(received[0].keysym);
        EXPECT_EQ(received[0].modifiers, 0u);
        EXPECT_FALSE(received[1].is_press);
        EXPECT_EQ(received[1].keycode, received[0].keycode);
    }

    // Types the text and waits until the window has typed `expected` and let go of every key.
    std::vector<ReceivedKey> type_and_receive(std::string_view text, std::string_view expected)
    {
        recorder->clear();
        auto sent = send_key_events(keyboard, text_key_events(text));
        EXPECT_TRUE(sent.has_value()) << sent.error();
        return wait_for_typed(expected, patience);
    }

    // How many keys carry the keysym, at any level.
    static std::size_t count_keys_with(const std::string& display_name, KeySym keysym)
    {
        Display* display = XOpenDisplay(display_name.c_str());
        int first = 0;
        int last = 0;
        XDisplayKeycodes(display, &first, &last);
        int per_key = 0;
        KeySym* keysyms = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &per_key);
        std::size_t count = 0;
        for (int key = 0; key <= last - first; ++key)
            count += std::count(keysyms + key * per_key, keysyms + (key + 1) * per_key, keysym) > 0;
        XFree(keysyms);
        XCloseDisplay(display);
        return count;
    }

    // The keycodes that the server holds down now.
    static std::vector<unsigned> keys_down(const std::string& display_name)
    {
        Display* display = XOpenDisplay(display_name.c_str());
        char bits[32];
        XQueryKeymap(display, bits);
        XCloseDisplay(display);
        std::vector<unsigned> down;
        for (unsigned keycode = 0; keycode < 256; ++keycode) {
            if (bits[keycode / 8] & (1 << (keycode % 8)))
                down.push_back(keycode);
        }
        return down;
    }

    static void set_caps_lock(const std::string& display_name, bool on)
    {
        Display* display = XOpenDisplay(display_name.c_str());
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
        XSync(display, False);
        XCloseDisplay(display);
    }

    static bool is_caps_locked(const std::string& display_name)
    {
        Display* display = XOpenDisplay(display_name.c_str());
        XkbStateRec state {};
        XkbGetState(display, XkbUseCoreKbd, &state);
        XCloseDisplay(display);
        return (state.locked_mods & LockMask) != 0;
    }
};

TEST_F(XKeyboardDelivery, ShortcutHoldsItsModifiersAroundTheKeyAndReleasesThemInReverse)
{
    auto keys = parse_shortcut("Ctrl+Shift+Esc");
    ASSERT_TRUE(keys.has_value());
    auto received = send_and_receive(shortcut_key_events(*keys), 6);
    struct Expected {
        bool is_press;
        KeySym keysym;
    };
    const Expected expected[] = { { true, XK_Control_L }, { true, XK_Shift_L }, { true, XK_Escape },
        { false, XK_Escape }, { false, XK_Shift_L }, { false, XK_Control_L } };
    ASSERT_EQ(received.size(), std::size(expected));
    for (std::size_t index = 0; index < received.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(received[index].is_press, expected[index].is_press);
        EXPECT_EQ(received[index].keysym, expected[index].keysym);
    }
    // Esc arrives with both modifiers down, which is what makes it this shortcut and not Esc alone.
    EXPECT_EQ(received[2].modifiers & (ControlMask | ShiftMask), unsigned(ControlMask | ShiftMask));
    EXPECT_EQ(keys_down(server->display_name()), std::vector<unsigned>());
}

TEST_F(XKeyboardDelivery, EveryKindOfKeyNameArrivesAsItsKey)
{
    struct Case {
        std::string_view name;
        KeySym keysym;
    };
    const Case cases[] = {
        { "Up", XK_Up },
        { "Down", XK_Down },
        { "Left", XK_Left },
        { "Right", XK_Right },
        { "Home", XK_Home },
        { "End", XK_End },
        { "PageUp", XK_Prior },
        { "PageDown", XK_Next },
        { "Insert", XK_Insert },
        { "Del", XK_Delete },
        { "PrtScn", XK_Print },
        { "Win", XK_Super_L },
        { "Ctrl", XK_Control_L },
        { "Shift", XK_Shift_L },
        { "Alt", XK_Alt_L },
        { "Tab", XK_Tab },
        { "Esc", XK_Escape },
        { "Enter", XK_Return },
        { "Space", XK_space },
        { "Backspace", XK_BackSpace },
        { "A", XK_a }, // The key, not the capital letter: no Shift comes with it.
        { "z", XK_z },
        { "0", XK_0 },
        { "9", XK_9 },
        { "F1", XK_F1 },
        { "F12", XK_F12 },
        { "F13", XK_F13 }, // The server's keyboard has no key for F13 to F24 or for the keypad's digits
        { "F24", XK_F24 }, // without Num Lock: they come on spare keys.
        { "Num0", XK_KP_0 },
        { "Num7", XK_KP_7 },
        { ";", XK_semicolon },
        { "=", XK_equal },
        { ",", XK_comma },
        { "-", XK_minus },
        { ".", XK_period },
        { "/", XK_slash },
        { "`", XK_grave },
        { "[", XK_bracketleft },
        { "\\", XK_backslash },
        { "]", XK_bracketright },
        { "'", XK_apostrophe },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto keys = parse_shortcut(c.name);
        ASSERT_TRUE(keys.has_value());
        ASSERT_EQ(keys->size(), 1u);
        expect_single_key(keys->front(), c.keysym);
    }
}

TEST_F(XKeyboardDelivery, MediaControlsArriveAsTheAudioKeys)
{
    struct Case {
        std::string_view name;
        KeySym keysym;
    };
    const Case cases[] = {
        { "play", XF86XK_AudioPlay },
        { "next", XF86XK_AudioNext },
        { "previous", XF86XK_AudioPrev },
        { "mute", XF86XK_AudioMute },
        { "louder", XF86XK_AudioRaiseVolume },
        { "quieter", XF86XK_AudioLowerVolume },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto key = media_key(c.name);
        ASSERT_TRUE(key.has_value());
        expect_single_key(*key, c.keysym);
    }
}

TEST_F(XKeyboardDelivery, TypedTextArrivesCharacterForCharacter)
{
    struct Case {
        std::string_view text;
        std::string_view expected; // Enter types a carriage return in X, Tab a tab.
    };
    const Case cases[] = {
        { "Hello, World!", "Hello, World!" },
        { "~!@#$%^&*()_+{}|:\"<>? `-=[]\\;',./", "~!@#$%^&*()_+{}|:\"<>? `-=[]\\;',./" },
        { "caf\xc3\xa9 \xc3\x89 Stra\xc3\x9f"
          "e \xd0\x96\xd0\xb6", // café É Straße Жж
            "caf\xc3\xa9 \xc3\x89 Stra\xc3\x9f"
            "e \xd0\x96\xd0\xb6" },
        { "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80" }, // 😀, sent as a surrogate pair, arrives as one character.
        { "a\xf0\x9f\x98\x80"
          "b\xf0\x9f\x91\x8d\xf0\x9f\x98\x80",
            "a\xf0\x9f\x98\x80"
            "b\xf0\x9f\x91\x8d\xf0\x9f\x98\x80" },
        { "one\r\ntwo\nthree\tfour\r", "one\rtwo\rthree\tfour" },
        { "\xe2\x82\xac 100 \xe2\x84\xa2", "\xe2\x82\xac 100 \xe2\x84\xa2" }, // € 100 ™
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        auto received = type_and_receive(c.text, c.expected);
        EXPECT_EQ(typed_text(received), c.expected);
        EXPECT_EQ(keys_down(server->display_name()), std::vector<unsigned>()); // Shift included.
    }
    // Line breaks and tabs come as the keys themselves.
    auto received = type_and_receive("\n\t", "\r\t");
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].keysym, XK_Return);
    EXPECT_EQ(received[2].keysym, XK_Tab);
}

TEST_F(XKeyboardDelivery, CapsLockDoesNotChangeTypedText)
{
    set_caps_lock(server->display_name(), true);
    const std::string_view text = "aB 1! \xc3\xa9\xc3\x89 \xd0\xb6\xd0\x96 \xc3\x9f"; // aB 1! éÉ жЖ ß
    auto received = type_and_receive(text, text);
    bool still_locked = is_caps_locked(server->display_name());
    set_caps_lock(server->display_name(), false);
    EXPECT_EQ(typed_text(received), text);
    EXPECT_TRUE(still_locked); // Let go only while the text was typed.
}

TEST_F(XKeyboardDelivery, ManyRareCharactersTakeTurnsOnTheSpareKeys)
{
    // More different characters that the keyboard lacks than it has spare keys, so the keys are bound
    // again while the text is typed, each only after the window has had time to read what it typed.
    auto text = rare_text(40);
    auto received = type_and_receive(text, text);
    EXPECT_EQ(typed_text(received), text);
}

TEST_F(XKeyboardDelivery, SpareKeysKeepTheirCharactersAfterTheAction)
{
    // The window reads a key's character when it handles the event, which may be after the action has
    // ended; so the spare keys keep their keysyms, also through another action right after.
    const KeySym rare[] = { 0x1000436, 0x100044D, 0x100044E }; // ж э ю
    type_and_receive("\xd0\xb6\xd1\x8d\xd1\x8e", "\xd0\xb6\xd1\x8d\xd1\x8e");
    for (auto keysym : rare)
        EXPECT_EQ(count_keys_with(server->display_name(), keysym), 1u) << XKeysymToString(keysym);
    type_and_receive("a", "a");
    for (auto keysym : rare)
        EXPECT_EQ(count_keys_with(server->display_name(), keysym), 1u) << XKeysymToString(keysym);
}

TEST_F(XKeyboardDelivery, ActionsFromTwoThreadsArriveOneAfterTheOther)
{
    // Characters that the keyboard lacks, so that both actions want the same spare key as well.
    std::string first;
    std::string second;
    for (int index = 0; index < 30; ++index) {
        first += "\xd0\xb6"; // ж
        second += "\xd1\x8e"; // ю
    }
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        recorder->clear();
        std::latch start(2);
        auto type = [&](const std::string& text) {
            start.arrive_and_wait();
            auto sent = send_key_events(keyboard, text_key_events(text));
            EXPECT_TRUE(sent.has_value());
        };
        std::thread one(type, first);
        std::thread two(type, second);
        one.join();
        two.join();
        auto received = recorder->wait_until(
            [&](const auto& keys) { return typed_text(keys).size() >= first.size() + second.size(); }, patience);
        auto text = typed_text(received);
        ASSERT_TRUE(text == first + second || text == second + first) << text;
    }
}

// Each test on an X server of its own, so that it sees every connection that the keyboard makes to it.
class XKeyboardConnection : public testing::Test {
protected:
    void SetUp() override
    {
        std::string failure;
        server = testing_x::XvfbServer::start(failure);
        ASSERT_TRUE(server) << failure;
        m_display = std::make_unique<testing_x::ScopedDisplay>(server->display_name().c_str());
        ASSERT_NO_FATAL_FAILURE(open_recorder());
    }

    void open_recorder()
    {
        std::string failure;
        recorder = testing_x::XKeyRecorder::open(server->display_name(), failure);
        ASSERT_TRUE(recorder) << failure;
    }

    // Types the text and checks that the window typed it.
    void type_and_check(std::string_view text)
    {
        recorder->clear();
        auto sent = send_key_events(keyboard, text_key_events(text));
        ASSERT_TRUE(sent.has_value()) << sent.error();
        auto received = recorder->wait_until([&](const auto& keys) { return typed_text(keys) == text; }, patience);
        EXPECT_EQ(typed_text(received), text);
    }

    std::size_t clients() const
    {
        auto count = testing_x::count_x_clients(server->display_name());
        EXPECT_TRUE(count.has_value()) << "the server does not count its clients";
        return count.value_or(0);
    }

    // The server's client count once it is `expected`, or the last one seen when it never became that: the
    // server may take a moment to see that a client has closed its connection.
    std::size_t clients_once(std::size_t expected) const
    {
        std::size_t count = 0;
        poll_until([&] { return (count = clients()) == expected; }, patience, 20ms);
        return count;
    }

    std::unique_ptr<testing_x::XvfbServer> server;
    std::unique_ptr<testing_x::XKeyRecorder> recorder;
    // After the server, so that its connection closes before the server stops.
    platform::Keyboard keyboard;

private:
    std::unique_ptr<testing_x::ScopedDisplay> m_display;
};

TEST_F(XKeyboardConnection, ActionsFromManyThreadsArriveWholeThroughOneKeptConnection)
{
    // Each action types its own text, with Shift going down and up inside it, so that events of two
    // actions mixed, or one action's events out of order, would change what the window types.
    constexpr int thread_count = 6;
    std::vector<std::string> texts;
    for (int index = 0; index < thread_count; ++index)
        texts.push_back(std::string(1, static_cast<char>('A' + index)) + "x1Y2z3" + static_cast<char>('a' + index));
    const std::size_t before = clients();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        recorder->clear();
        std::latch start(thread_count);
        std::vector<std::thread> threads;
        for (const auto& text : texts) {
            threads.emplace_back([this, &start, &text] {
                start.arrive_and_wait();
                auto sent = send_key_events(keyboard, text_key_events(text));
                EXPECT_TRUE(sent.has_value());
            });
        }
        for (auto& thread : threads)
            thread.join();
        const std::size_t total = texts.size() * texts.front().size();
        auto received
            = recorder->wait_until([&](const auto& keys) { return typed_text(keys).size() >= total; }, patience);
        auto typed = typed_text(received);
        ASSERT_EQ(typed.size(), total) << typed;
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at < typed.size(); at += texts.front().size())
            pieces.push_back(typed.substr(at, texts.front().size()));
        std::ranges::sort(pieces);
        EXPECT_EQ(pieces, texts) << typed;
        // Between actions the server has one client more than before: the connection that they share.
        EXPECT_EQ(clients_once(before + 1), before + 1);
    }
}

TEST_F(XKeyboardConnection, TheConnectionClosesWithTheLastHolderOfTheKeyboard)
{
    // A press still typing holds the keyboard after the program has let go of it.
    const std::size_t before = clients();
    auto program = std::make_shared<platform::Keyboard>();
    recorder->clear();
    ASSERT_TRUE(send_key_events(*program, text_key_events("a")).has_value());
    EXPECT_EQ(
        typed_text(recorder->wait_until([](const auto& keys) { return typed_text(keys) == "a"; }, patience)), "a");
    EXPECT_EQ(clients_once(before + 1), before + 1);
    auto press = program;
    program.reset();
    ASSERT_TRUE(send_key_events(*press, text_key_events("b")).has_value());
    EXPECT_EQ(clients_once(before + 1), before + 1);
    press.reset();
    EXPECT_EQ(clients_once(before), before);
}

TEST_F(XKeyboardConnection, APressAfterTheServerRestartedReachesTheNewServer)
{
    type_and_check("a");
    // The display's server restarts between two presses; the kept connection still points to the old one.
    recorder.reset();
    std::string failure;
    ASSERT_TRUE(server->restart(failure)) << failure;
    ASSERT_NO_FATAL_FAILURE(open_recorder());
    const std::size_t before = clients();
    type_and_check("b");
    EXPECT_EQ(clients_once(before + 1), before + 1);
}

TEST_F(XKeyboardConnection, APressAfterDisplayChangedGoesToTheNewDisplay)
{
    type_and_check("a");
    const std::size_t kept = clients();
    std::string failure;
    auto other = testing_x::XvfbServer::start(failure);
    ASSERT_TRUE(other) << failure;
    auto other_recorder = testing_x::XKeyRecorder::open(other->display_name(), failure);
    ASSERT_TRUE(other_recorder) << failure;
    {
        testing_x::ScopedDisplay display(other->display_name().c_str());
        auto sent = send_key_events(keyboard, text_key_events("b"));
        ASSERT_TRUE(sent.has_value()) << sent.error();
        auto received = other_recorder->wait_until([](const auto& keys) { return typed_text(keys) == "b"; }, patience);
        EXPECT_EQ(typed_text(received), "b");
    }
    // The connection to the display left behind is closed, not leaked.
    EXPECT_EQ(clients_once(kept - 1), kept - 1);
    type_and_check("c");
    EXPECT_EQ(clients_once(kept), kept);
}

TEST(XKeyboardLoss, AServerThatGoesAwayMidwayBlocksTheKeysAndTheProgramGoesOn)
{
    platform::Keyboard keyboard;
    std::string failure;
    auto server = testing_x::XvfbServer::start(failure);
    ASSERT_TRUE(server) << failure;
    testing_x::ScopedDisplay display(server->display_name().c_str());
    // Rare characters make the action pause while it types; the server dies at the first pause, after some
    // keys went through and before the rest.
    int pauses = 0;
    platform::set_key_pause_hook(keyboard, [&] {
        if (++pauses == 1)
            server->kill_now();
    });
    auto sent = send_key_events(keyboard, text_key_events(rare_text(60)));
    platform::set_key_pause_hook(keyboard, {});
    ASSERT_EQ(pauses, 1);
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error(), "The system blocked the keys");
    // The next action finds no server at all, and says the same.
    EXPECT_EQ(send_key_events(keyboard, text_key_events("a")).error(), "The system blocked the keys");
    // Once a server is back on the display, the next action reaches it.
    ASSERT_TRUE(server->restart(failure)) << failure;
    auto recorder = testing_x::XKeyRecorder::open(server->display_name(), failure);
    ASSERT_TRUE(recorder) << failure;
    auto sent_again = send_key_events(keyboard, text_key_events("a"));
    ASSERT_TRUE(sent_again.has_value()) << sent_again.error();
    EXPECT_EQ(
        typed_text(recorder->wait_until([](const auto& keys) { return typed_text(keys) == "a"; }, patience)), "a");
}

TEST(XKeyboardLoss, AServerWithoutXTestBlocksTheKeys)
{
    platform::Keyboard keyboard;
    std::string failure;
    auto server = testing_x::XvfbServer::start(failure, "XTEST");
    ASSERT_TRUE(server) << failure;
    testing_x::ScopedDisplay display(server->display_name().c_str());
    auto sent = send_key_events(keyboard, text_key_events("a"));
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error(), "The system blocked the keys");
}

}
}
