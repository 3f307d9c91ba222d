// Writes the error mode that it started with, in decimal, to its standard output, for the tests of what the
// programs that Kelvor starts inherit.
#include <windows.h>

#include <string>

int main()
{
    const std::string mode = std::to_string(::GetErrorMode());
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), mode.data(), static_cast<DWORD>(mode.size()), &written, nullptr);
    return 0;
}
