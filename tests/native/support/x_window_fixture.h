#pragma once

#include "x_key_recorder.h"
#include "xvfb_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor::testing_x {

// `count` different characters that no test keyboard has, from the start of the CJK block, as UTF-8.
inline std::string rare_text(char32_t count)
{
    std::string text;
    for (char32_t character = 0x4E00; character < 0x4E00 + count; ++character) {
        text += static_cast<char>(0xE0 | (character >> 12));
        text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (character & 0x3F));
    }
    return text;
}

// Every test types into a focused window of its own on an X server of its suite's own, as an application
// would see it; $DISPLAY names that server while the test runs, so what the test starts types there too.
class XWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { server = XvfbServer::start(server_failure); }

    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(server) << server_failure;
        m_display = std::make_unique<ScopedDisplay>(server->display_name().c_str());
        std::string failure;
        recorder = XKeyRecorder::open(server->display_name(), failure);
        ASSERT_TRUE(recorder) << failure;
    }

    void TearDown() override
    {
        recorder.reset();
        m_display.reset();
    }

    // Waits until the window has typed `expected` and let go of every key it saw pressed; gives the keys.
    std::vector<ReceivedKey> wait_for_typed(std::string_view expected, std::chrono::milliseconds patience)
    {
        return recorder->wait_until(
            [&](const auto& keys) {
                auto presses = std::ranges::count(keys, true, &ReceivedKey::is_press);
                return typed_text(keys) == expected && presses * 2 == static_cast<long>(keys.size());
            },
            patience);
    }

    static inline std::unique_ptr<XvfbServer> server;
    static inline std::string server_failure;
    std::unique_ptr<XKeyRecorder> recorder;

private:
    std::unique_ptr<ScopedDisplay> m_display;
};

}
