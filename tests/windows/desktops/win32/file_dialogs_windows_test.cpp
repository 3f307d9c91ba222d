/*
 * Drives the system's file and folder pickers from the test thread and checks what they answer.
 * pick starts a dialog through show_pick_dialog and turns its callback into a future.
 * wait_for_dialog then finds the dialog's window among this process's visible top-level windows,
 * skipping the test's own thread. Each test posts that window a cancel, or fills its name box and
 * confirms. The answer is a Result holding an optional UTF-8 path: nothing for a cancel, the path
 * for a choice.
 */
#include "desktops/win32/file_dialogs.h"

#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/windows/wide_text.h"
#include "poll_until.h"

#include "temporary_environment.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <future>

namespace kelvor::win32 {
namespace {

using Answer = Result<std::optional<std::string>>;

// The dialog's window once it is on the screen: a top-level window of another thread of this process.
HWND wait_for_dialog()
{
    // The enumeration callback has no captures, so it writes its find through this struct, whose
    // address travels as the LPARAM.
    struct Search {
        HWND found { nullptr };
    } search;
    const auto deadline = std::chrono::steady_clock::now() + testing_support::patient_bound;
    // Polls every 50 ms until a window turns up or patient_bound passes; on timeout the null
    // result fails the callers' assertions.
    while (search.found == nullptr && std::chrono::steady_clock::now() < deadline) {
        ::EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                DWORD process = 0;
                auto thread = ::GetWindowThreadProcessId(window, &process);
                if (process != ::GetCurrentProcessId() || thread == ::GetCurrentThreadId()
                    || !::IsWindowVisible(window))
                    return TRUE;
                reinterpret_cast<Search*>(data)->found = window;
                // Returning FALSE stops the enumeration at the first window that qualifies.
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        ::Sleep(50);
    }
    return search.found;
}

std::future<Answer> pick(PickKind kind)
{
    // The promise is held by a shared pointer so every copy of the callback sets the same promise,
    // and it lives as long as any copy does.
    auto answer = std::make_shared<std::promise<Answer>>();
    auto future = answer->get_future();
    show_pick_dialog(kind, [answer](Answer chosen) { answer->set_value(std::move(chosen)); });
    return future;
}

TEST(FileDialogs, ACancelledDialogAnswersNothing)
{
    for (auto kind : { PickKind::File, PickKind::Folder }) {
        SCOPED_TRACE(kind == PickKind::Folder ? "folder" : "file");
        auto answer = pick(kind);
        HWND dialog = wait_for_dialog();
        ASSERT_NE(dialog, nullptr) << "no dialog appeared";
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        auto chosen = answer.get();
        // A cancel is a success that carries no path, not an error.
        ASSERT_TRUE(chosen) << chosen.error();
        EXPECT_EQ(*chosen, std::nullopt);
    }
}

// The user types the name of an existing file, with letters outside the code page, and confirms it.
TEST(FileDialogs, AChosenFileAnswersItsPathAsUtf8)
{
    testing_support::TemporaryFolder root;
    // The emoji name makes the path pass through UTF-16 and back to UTF-8 intact.
    const auto file = root.path() / platform::path_from_utf8(testing_support::emoji_name + ".txt");
    ASSERT_TRUE(platform::write_private_file(file, {}));
    auto answer = pick(PickKind::File);
    HWND dialog = wait_for_dialog();
    ASSERT_NE(dialog, nullptr) << "no dialog appeared";
    HWND name_box = ::FindWindowExW(dialog, nullptr, L"Edit", nullptr);
    // The name box may sit one level down inside another child, so each child is searched in turn
    // until one holds an Edit.
    for (HWND child = ::FindWindowExW(dialog, nullptr, nullptr, nullptr); name_box == nullptr && child != nullptr;
         child = ::FindWindowExW(dialog, child, nullptr, nullptr))
        name_box = ::FindWindowExW(child, nullptr, L"Edit", nullptr);
    // The dialog is cancelled before skipping so it does not stay open.
    if (name_box == nullptr) {
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        answer.wait_for(std::chrono::seconds(20));
        GTEST_SKIP() << "this system's dialog has no name box that a test can fill";
    }
    ::SendMessageW(name_box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto chosen = answer.get();
    ASSERT_TRUE(chosen) << chosen.error();
    ASSERT_TRUE(chosen->has_value());
    // Comparing through path_from_utf8 checks that the answer is UTF-8 for the same file.
    EXPECT_EQ(platform::path_from_utf8(**chosen), file);
}

}
}
