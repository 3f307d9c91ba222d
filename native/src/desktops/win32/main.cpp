#include "app/run_app.h"
#include "desktops/win32/win32_shell.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
// After windows.h, whose declarations it needs.
#include <shellapi.h>

namespace kelvor {

namespace {

// The process's arguments as UTF-8, read from the wide command line: the narrow argv of the C runtime is in
// the ANSI code page, which cannot hold every path.
std::vector<std::string> process_arguments()
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int at = 0; wide != nullptr && at < count; ++at)
        arguments.push_back(platform::to_utf8(wide[at]));
    ::LocalFree(wide);
    return arguments;
}

}

// The program's entry point: the start-up with the Win32 shell, for the process's arguments.
int bin_main()
{
    return run_app(create_win32_shell, process_arguments());
}

}

int main()
{
    return kelvor::bin_main();
}
