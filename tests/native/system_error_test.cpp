/*
 * Checks that system_error_text gives the C library's message for a code followed by " (os error
 * N)", for known codes, for zero and for an unassigned code.
 */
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

}
}
