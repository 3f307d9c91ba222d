// Crashes on purpose, as kelvor.exe would on a fault of its own: it installs the crash log as the program does,
// then writes to a bad address from a function whose name and line the crash record's test looks for.
#include "storage/crash_log.h"

namespace {

[[gnu::noinline]] void write_to_a_bad_address()
{
    auto* volatile pointer = reinterpret_cast<volatile int*>(0x10);
    *pointer = 1; // The faulting line.
}

}

int main()
{
    kelvor::install_crash_log();
    write_to_a_bad_address();
    return 0;
}
