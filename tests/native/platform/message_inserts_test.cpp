#include "platform/message_inserts.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

TEST(MessageInserts, TheSubjectFillsEveryInsert)
{
    struct Case {
        std::string message;
        std::string filled;
    };
    const Case cases[] = {
        { "%1 is not a valid Win32 application.", "C:\\J\xC3\xB6rg\\a.exe is not a valid Win32 application." },
        { "Bad EXE format for %1.", "Bad EXE format for C:\\J\xC3\xB6rg\\a.exe." },
        { "The image %1 is valid, but is for a machine type other than %2!s!.",
            "The image C:\\J\xC3\xB6rg\\a.exe is valid, but is for a machine type other than C:\\J\xC3\xB6rg\\a.exe." },
        { "%12 and %99 are inserts too.", "C:\\J\xC3\xB6rg\\a.exe and C:\\J\xC3\xB6rg\\a.exe are inserts too." },
        // A per cent sign that starts no insert stays as it is.
        { "Only 5% done; %0 and %x are no inserts.", "Only 5% done; %0 and %x are no inserts." },
        { "Access is denied.", "Access is denied." },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(platform::fill_message_inserts(c.message, "C:\\J\xC3\xB6rg\\a.exe"), c.filled);
    }
}

TEST(MessageInserts, WithoutASubjectTheSentencesThatNameItAreLeftOut)
{
    struct Case {
        std::string message;
        std::string cut;
    };
    const Case cases[] = {
        { "Bad EXE format for %1.", "" },
        { "%1 is not a valid Win32 application.", "" },
        { "The program cannot start. Reinstall %1 to fix this. Then try again.",
            "The program cannot start. Then try again." },
        { "Windows cannot find %1!s!.\r\nCheck the name.", "Check the name." },
        // Full stops inside a sentence (a version, a file name) do not end it.
        { "Version 1.2 of %1 is needed. Update it.", "Update it." },
        { "Access is denied.", "Access is denied." },
        { "No sentence end %1", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(platform::fill_message_inserts(c.message, ""), c.cut);
    }
}

}
}
