/*
 * Checks on Windows that system_error_text turns a code into the system's message followed by "
 * (os error N)", that last_system_error_text reads the thread's last error, and that a subject
 * given with the code fills the message's "%1" inserts.
 */
#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace kelvor {
namespace {

TEST(WindowsSystemErrorText, GivesTheSystemMessageAndTheCode)
{
    for (int code : { int { ERROR_FILE_NOT_FOUND }, int { ERROR_ACCESS_DENIED }, int { WSAECONNREFUSED } }) {
        SCOPED_TRACE(code);
        const auto text = platform::system_error_text(code);
        const auto suffix = " (os error " + std::to_string(code) + ")";
        // The part before the suffix must be non-empty, hold no CR or LF and not end in a space,
        // so trailing whitespace is trimmed as well as the line break.
        ASSERT_TRUE(text.ends_with(suffix)) << text;
        // The message itself, without the line break that the system ends it with.
        const auto message = text.substr(0, text.size() - suffix.size());
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(message.back(), ' ');
    }
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(platform::last_system_error_text().ends_with(" (os error 3)"));
    // For this code the text must begin with "Unknown error"; rfind with position 0 returning 0 is
    // a starts-with test.
    EXPECT_EQ(platform::system_error_text(0x7fff0000).rfind("Unknown error", 0), 0u);
}

// The system's messages for a program that cannot run name the program where they say "%1".
TEST(WindowsSystemErrorText, TheSubjectTakesThePlaceOfTheInserts)
{
    const int code = ERROR_BAD_EXE_FORMAT;
    const auto named = platform::system_error_text(code, "C:\\J\xC3\xB6rg\\a.exe");
    EXPECT_NE(named.find("C:\\J\xC3\xB6rg\\a.exe"), std::string::npos) << named;
    EXPECT_EQ(named.find('%'), std::string::npos) << named;
    const auto unnamed = platform::system_error_text(code);
    EXPECT_EQ(unnamed.find('%'), std::string::npos) << unnamed;
    EXPECT_TRUE(unnamed.ends_with(" (os error 193)")) << unnamed;
    ::SetLastError(ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(platform::last_system_error_text("CreateProcess", "b.exe").rfind("CreateProcess b.exe: ", 0), 0u);
    ::SetLastError(ERROR_BAD_EXE_FORMAT);
    const auto about = platform::last_system_error_text_about("b.exe");
    EXPECT_NE(about.find("b.exe"), std::string::npos) << about;
}

}
}
