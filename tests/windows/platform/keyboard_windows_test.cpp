#include "actions/run_action.h"
#include "platform/keyboard.h"

#include "key_recorder_support.h"
#include "poll_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kelvor {
namespace {

using testing_support::KeyRecorderWindow;
using testing_support::ReceivedKey;
using Kind = ReceivedKey::Kind;

constexpr auto arrival_limit = testing_support::patient_bound;
constexpr std::initializer_list<Kind> key_kinds = { Kind::down, Kind::up };

ReceivedKey down(std::uint16_t vk, bool extended = false)
{
    return { Kind::down, vk, extended };
}
ReceivedKey up(std::uint16_t vk, bool extended = false)
{
    return { Kind::up, vk, extended };
}

// The characters among what arrived, as UTF-16.
std::u16string characters(const std::vector<ReceivedKey>& received)
{
    std::u16string text;
    for (const auto& key : received)
        if (key.kind == Kind::character)
            text += static_cast<char16_t>(key.code);
    return text;
}

std::vector<ReceivedKey> without_characters(std::vector<ReceivedKey> received)
{
    std::erase_if(received, [](const ReceivedKey& key) { return key.kind == Kind::character; });
    return received;
}

// One recorder window for the suite: Wine takes seconds to close a window on a display without a window
// manager.
class WindowsKeys : public testing::Test {
protected:
    static void SetUpTestSuite() { s_recorder = std::make_unique<KeyRecorderWindow>(); }
    static void TearDownTestSuite() { s_recorder.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(m_recorder.focused()) << "the recorder window does not have the focus";
        m_recorder.discard();
    }

    static inline std::unique_ptr<KeyRecorderWindow> s_recorder;
    KeyRecorderWindow& m_recorder { *s_recorder };
    platform::Keyboard m_keyboard;
};

TEST_F(WindowsKeys, ShortcutsAndMediaKeysArriveAsTheirKeysInOrder)
{
    struct Case {
        std::string kind;
        std::string value;
        std::vector<ReceivedKey> expected;
    };
    const Case cases[] = {
        { "pc-keys", "Ctrl+Shift+Home",
            { down(VK_CONTROL), down(VK_SHIFT), down(VK_HOME, true), up(VK_HOME, true), up(VK_SHIFT),
                up(VK_CONTROL) } },
        { "pc-keys", "a+a", { down('A'), down('A'), up('A'), up('A') } },
        { "pc-keys", "Alt+F5", { down(VK_MENU), down(VK_F5), up(VK_F5), up(VK_MENU) } },
        { "pc-media", "play", { down(VK_MEDIA_PLAY_PAUSE, true), up(VK_MEDIA_PLAY_PAUSE, true) } },
        { "pc-media", "quieter", { down(VK_VOLUME_DOWN, true), up(VK_VOLUME_DOWN, true) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.value);
        auto ran = run_action(m_keyboard, c.kind, c.value);
        ASSERT_TRUE(ran) << ran.error();
        // Keys that make characters ("a") also bring WM_CHAR; the keys themselves are what is checked here.
        auto received = without_characters(m_recorder.wait_for(c.expected.size(), key_kinds, arrival_limit));
        EXPECT_EQ(received, c.expected);
    }
}

TEST_F(WindowsKeys, TypedTextArrivesAsItsUtf16Units)
{
    struct Case {
        std::string text;
        std::u16string expected;
    };
    const Case cases[] = {
        // An accented letter, a sign of the basic plane and an emoji, whose two surrogates come in order.
        { "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600" },
        { "a \"b\" %PATH% ^", u"a \"b\" %PATH% ^" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto ran = run_action(m_keyboard, "pc-text", c.text);
        ASSERT_TRUE(ran) << ran.error();
        // Each unit comes as a key down, its character, and a key up; the last key up ends it.
        auto received = m_recorder.wait_for(c.expected.size() * 2, key_kinds, arrival_limit);
        EXPECT_EQ(characters(received), c.expected);
    }
}

TEST_F(WindowsKeys, LineBreaksAndTabsArriveAsTheirKeys)
{
    auto ran = run_action(m_keyboard, "pc-text", "a\r\n\tb");
    ASSERT_TRUE(ran) << ran.error();
    auto received = m_recorder.wait_for(8, key_kinds, arrival_limit);
    // A carriage return and line feed make one Enter; Enter and Tab bring their own characters.
    EXPECT_EQ(characters(received), u"a\r\tb");
    const std::vector<ReceivedKey> keys = without_characters(received);
    ASSERT_EQ(keys.size(), 8u);
    EXPECT_EQ(keys[2], down(VK_RETURN));
    EXPECT_EQ(keys[3], up(VK_RETURN));
    EXPECT_EQ(keys[4], down(VK_TAB));
    EXPECT_EQ(keys[5], up(VK_TAB));
}

TEST_F(WindowsKeys, BatchesFromSeveralThreadsArriveWhole)
{
    // Each thread types one letter many times; whatever the order of the threads, each run stays whole.
    constexpr int thread_count = 4;
    constexpr std::size_t run_length = 40;
    std::vector<std::thread> threads;
    std::vector<std::string> errors(thread_count);
    for (int index = 0; index < thread_count; ++index)
        threads.emplace_back([this, index, &errors] {
            auto ran = run_action(m_keyboard, "pc-text", std::string(run_length, static_cast<char>('a' + index)));
            if (!ran)
                errors[index] = ran.error();
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& error : errors)
        EXPECT_EQ(error, "");

    auto typed = characters(m_recorder.wait_for(thread_count * run_length * 2, key_kinds, arrival_limit));
    ASSERT_EQ(typed.size(), thread_count * run_length);
    std::u16string letters_seen;
    for (std::size_t start = 0; start < typed.size(); start += run_length) {
        const std::u16string run = typed.substr(start, run_length);
        EXPECT_EQ(run, std::u16string(run_length, run[0])) << "run " << start / run_length;
        letters_seen += run[0];
    }
    std::ranges::sort(letters_seen);
    EXPECT_EQ(letters_seen, u"abcd");
}

}
}
