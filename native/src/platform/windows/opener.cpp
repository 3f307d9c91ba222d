#include "platform/system_services.h"

namespace kelvor::platform::system {

// The Windows opener comes with the Windows shell.
Result<void> open_url(const std::string&)
{
    return fail("Opening addresses is not supported here yet");
}

Result<void> open_path(const std::string&)
{
    return fail("Opening files is not supported here yet");
}

}
