/*
 * Finds the running program's own file by reading the /proc/self/exe link, and reports a failure
 * as a sentence.
 */
#include "platform/executable_path.h"

#include <system_error>

namespace kelvor::platform {

Result<std::filesystem::path> executable_path()
{
    std::error_code error;
    // The error_code overload reports a failure through `error` rather than by throwing.
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return fail("finding this program's own file: " + error.message());
    return program;
}

}
