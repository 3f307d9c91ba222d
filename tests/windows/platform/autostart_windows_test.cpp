/*
 * Checks the Windows autostart functions against the current user's Run key, reading the key back
 * with the system's own reg.exe as an independent account of what was written. Each test first
 * removes its value, so that leftovers from an earlier run do not decide the answer. It then
 * enables, replaces and removes the value. A second test writes the records of the Task Manager's
 * start-up list beside the Run value, then checks that autostart_enabled follows them and that
 * enabling again overrides an "off" record.
 */
#include "platform/autostart.h"
#include "platform/process.h"
#include "platform/windows/wide_text.h"

#include "windows_test_support.h"

#include <gtest/gtest.h>

namespace kelvor {
namespace {

constexpr const char* run_key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// What the system's own registry tool prints for the value, and its exit code: an outside account of what
// was written.
std::pair<std::string, int> reg_query(const std::string& name)
{
    wchar_t system[MAX_PATH];
    // GetSystemDirectoryW returns the length without the terminating null, so the wide string
    // holds just the folder, and reg.exe is started by its full path.
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    const std::string reg = platform::to_utf8(std::wstring(system, length) + L"\\reg.exe");
    const std::string arguments[] = { "query", run_key, "/v", name };
    auto started = platform::OutputProcess::start(reg, arguments);
    EXPECT_TRUE(started) << started.error();
    if (!started)
        return { "", -1 };
    std::string output;
    std::byte buffer[4096];
    // The loop ends on a read that fails, or on a read of zero bytes, which marks the end of the
    // output.
    while (auto count = (*started)->read_output(buffer)) {
        if (*count == 0)
            break;
        output.append(reinterpret_cast<const char*>(buffer), *count);
    }
    auto exit = (*started)->wait();
    // -1 stands for a wait that failed or an exit without a code; the callers treat it like reg's
    // own nonzero "not found" code.
    return { output, exit ? exit->code.value_or(-1) : -1 };
}

TEST(WindowsAutostart, TheRunValueHoldsTheQuotedCommandLine)
{
    const std::string identifier = "com.quorvane.kelvor.test";
    auto disabled = platform::disable_autostart(identifier);
    ASSERT_TRUE(disabled) << "an absent value is no failure: " << disabled.error();
    auto enabled = platform::autostart_enabled(identifier);
    ASSERT_TRUE(enabled) << enabled.error();
    EXPECT_FALSE(*enabled);
    // reg exits with a nonzero code when the value is absent.
    EXPECT_NE(reg_query(identifier).second, 0);

    const platform::AutostartEntry entry { identifier, "Kelvor", L"C:\\Program Files\\Kelvor\\kelvor.exe",
        { "--hidden", "two words" } };
    ASSERT_TRUE(platform::enable_autostart(entry));
    EXPECT_EQ(platform::autostart_enabled(identifier).value(), true);
    auto [output, code] = reg_query(identifier);
    EXPECT_EQ(code, 0);
    EXPECT_NE(output.find("REG_SZ"), std::string::npos) << output;
    // The program path is quoted, "two words" is quoted because of its space, and "--hidden" stays
    // bare.
    EXPECT_NE(output.find("\"C:\\Program Files\\Kelvor\\kelvor.exe\" --hidden \"two words\""), std::string::npos)
        << output;

    // Writing again replaces the value; removing it leaves nothing behind.
    ASSERT_TRUE(platform::enable_autostart({ identifier, "Kelvor", L"C:\\kelvor.exe", { "--hidden" } }));
    EXPECT_NE(reg_query(identifier).first.find("\"C:\\kelvor.exe\" --hidden"), std::string::npos);
    ASSERT_TRUE(platform::disable_autostart(identifier));
    EXPECT_EQ(platform::autostart_enabled(identifier).value(), false);
    EXPECT_NE(reg_query(identifier).second, 0);
}

// The Task Manager's start-up list records the user's choice beside the Run value, which stays in place.
void record_task_manager_choice(const std::wstring& name, BYTE first_byte)
{
    // Twelve bytes: the first as given, the other eleven zero.
    const BYTE record[12] = { first_byte };
    const LSTATUS status = ::RegSetKeyValueW(HKEY_CURRENT_USER,
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run", name.c_str(), REG_BINARY,
        record, sizeof record);
    ASSERT_EQ(status, ERROR_SUCCESS);
}

TEST(WindowsAutostart, TheTaskManagersChoiceIsWhatTheUserSees)
{
    const std::string identifier = "com.quorvane.kelvor.approval-test";
    const std::wstring name = platform::to_wide(identifier);
    ASSERT_TRUE(platform::disable_autostart(identifier));
    ASSERT_TRUE(platform::enable_autostart({ identifier, "Kelvor", L"C:\\kelvor.exe", { "--hidden" } }));
    struct Case {
        BYTE first_byte;
        bool enabled;
    };
    // Explorer writes 2 or 6 for on and 3 or 7 for off.
    for (const Case c : { Case { 3, false }, Case { 2, true }, Case { 7, false }, Case { 6, true } }) {
        SCOPED_TRACE(static_cast<int>(c.first_byte));
        record_task_manager_choice(name, c.first_byte);
        auto enabled = platform::autostart_enabled(identifier);
        ASSERT_TRUE(enabled) << enabled.error();
        EXPECT_EQ(*enabled, c.enabled);
    }
    // Switched off there, then on again here: the program starts with Windows again.
    record_task_manager_choice(name, 3);
    // enable_autostart must undo the "off" record left in the Task Manager's list, or the answer
    // here stays false.
    ASSERT_TRUE(platform::enable_autostart({ identifier, "Kelvor", L"C:\\kelvor.exe", { "--hidden" } }));
    EXPECT_EQ(platform::autostart_enabled(identifier).value(), true);
    // Without the Run value, an "on" record alone starts nothing.
    record_task_manager_choice(name, 2);
    // The "on" record stays in place; removing the Run value alone must make the answer false.
    ASSERT_TRUE(platform::disable_autostart(identifier));
    EXPECT_EQ(platform::autostart_enabled(identifier).value(), false);
}

}
}
