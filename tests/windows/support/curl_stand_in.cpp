// A stand-in for the system's curl.exe, which Wine does not have. It takes the arguments that downloads give
// curl and answers according to the address after "--url", without any network:
//   .../endless   writes without end (until its reader goes away or it is killed)
//   .../missing   ends as curl --fail does for an HTTP error: exit code 22, no output
//   anything else writes each of its arguments back, in UTF-8, each ended by a zero byte, and ends with 0
#include "zero_ended_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <string_view>

namespace {

bool write_out(HANDLE output, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}

int main()
{
    // The arguments as the system splits the command line, in UTF-16, whatever the code page.
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    std::wstring_view url;
    for (int i = 1; i + 1 < count; ++i) {
        if (std::wstring_view(arguments[i]) == L"--url")
            url = arguments[i + 1];
    }
    if (url.ends_with(L"/missing"))
        return 22;
    if (url.ends_with(L"/endless")) {
        const std::string block(65536, 'x');
        while (write_out(output, block)) { }
        return 23; // curl's code for a failed write
    }
    return write_out(output, kelvor::testing_support::zero_ended_arguments(arguments, count)) ? 0 : 23;
}
