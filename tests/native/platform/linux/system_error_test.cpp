#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <regex>

namespace kelvor {
namespace {

TEST(SystemErrorText, GivesTheSystemMessageAndTheCode)
{
    for (int code : { ENOENT, EACCES, EISDIR, 0, 9999 }) {
        SCOPED_TRACE(code);
        auto text = platform::system_error_text(code);
        auto suffix = " (os error " + std::to_string(code) + ")";
        ASSERT_TRUE(text.ends_with(suffix)) << text;
        EXPECT_EQ(text.substr(0, text.size() - suffix.size()), std::strerror(code));
    }
}

TEST(SystemErrorText, NamesTheCallAndWhatItWorkedOn)
{
    const auto reason = platform::system_error_text(ENOENT);
    EXPECT_EQ(platform::system_error_text("open", "/x/deck.json", ENOENT), "open /x/deck.json: " + reason);
    EXPECT_EQ(platform::system_error_text("socket", "", ENOENT), "socket: " + reason);
}

TEST(SystemErrorText, LastErrorIsReadBeforeTheTextIsMade)
{
    errno = EACCES;
    EXPECT_EQ(platform::last_system_error_text("bind", "0.0.0.0:5"),
        "bind 0.0.0.0:5: " + platform::system_error_text(EACCES));
    errno = EISDIR;
    EXPECT_EQ(platform::last_system_error_text("flock"), "flock: " + platform::system_error_text(EISDIR));
}

}
}
