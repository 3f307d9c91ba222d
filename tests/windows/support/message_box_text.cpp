// Waits for a message box with the given title, of any process of the Wine prefix, and writes its text to the
// standard output in UTF-8, so that a test can read what a program told its user. Ends with 1 when no such box
// appears within a minute.
// Usage: message_box_text.exe <title>
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <string>

namespace {

struct Search {
    const wchar_t* title;
    HWND box;
};

// A message box is a dialog of the system's dialog class.
BOOL CALLBACK find_box(HWND window, LPARAM search_address)
{
    auto& search = *reinterpret_cast<Search*>(search_address);
    wchar_t class_name[16] {};
    wchar_t title[256] {};
    ::GetClassNameW(window, class_name, 16);
    ::GetWindowTextW(window, title, 256);
    if (std::wstring(class_name) != L"#32770" || std::wstring(title) != search.title || !::IsWindowVisible(window))
        return TRUE;
    search.box = window;
    return FALSE;
}

// The text control of a message box has the number 0xFFFF.
std::wstring box_text(HWND box)
{
    HWND text = ::GetDlgItem(box, 0xFFFF);
    const int length = ::GetWindowTextLengthW(text);
    std::wstring result(static_cast<std::size_t>(length) + 1, L'\0');
    result.resize(static_cast<std::size_t>(::GetWindowTextW(text, result.data(), length + 1)));
    return result;
}

}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::wstring title = kelvor::platform::to_wide(argv[1]);
    Search search { title.c_str(), nullptr };
    for (int tries = 0; tries < 600 && search.box == nullptr; ++tries) {
        ::EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
        if (search.box == nullptr)
            ::Sleep(100);
    }
    if (search.box == nullptr)
        return 1;
    const std::string bytes = kelvor::platform::to_utf8(box_text(search.box));
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return 0;
}
