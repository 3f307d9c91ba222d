/*
 * Checks the two refusals send_key_events gives before any key reaches a display. An empty event
 * list answers "Nothing to type". A nonempty list with an unset, unreachable or unparsable display
 * answers "The system blocked the keys".
 */
#include "actions/send_key_events.h"

#include "actions/key_events.h"
#include "xvfb_server.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(SendKeyEvents, NothingToSendIsRefusedBeforeTheSystemIsAsked)
{
    platform::Keyboard keyboard;
    testing_x::ScopedDisplay no_display(nullptr);
    auto sent = send_key_events(keyboard, {});
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error(), "Nothing to type");
    // Text of two carriage returns gives no events to send, so it meets the same refusal as the
    // empty list.
    EXPECT_EQ(send_key_events(keyboard, text_key_events("\r\r")).error(), "Nothing to type");
}

TEST(SendKeyEvents, NoDisplayToTypeOnIsTheSystemBlockingTheKeys)
{
    // No $DISPLAY at all, a display where no server listens, and one that cannot be parsed.
    const char* displays[] = { nullptr, ":65000", "unix:65001.0", "no display" };
    platform::Keyboard keyboard;
    for (const char* display : displays) {
        SCOPED_TRACE(display ? display : "(unset)");
        // The display value is scoped to one pass of the loop.
        testing_x::ScopedDisplay scoped(display);
        auto sent = send_key_events(keyboard, text_key_events("a"));
        ASSERT_FALSE(sent.has_value());
        EXPECT_EQ(sent.error(), "The system blocked the keys");
    }
}

}
}
