#include "platform/random.h"

#include "platform/linux/file_descriptor.h"
#include "platform/system_error.h"

#include <sys/random.h>

namespace kelvor::platform {

Result<void> fill_random(std::span<std::byte> bytes)
{
    // getrandom may hand over fewer bytes than asked for (large requests, signals), so it is called
    // until every byte is filled.
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        auto count = retry_on_interrupt([&] { return getrandom(bytes.data() + filled, bytes.size() - filled, 0); });
        if (count < 0)
            return fail(last_system_error_text("getrandom"));
        filled += static_cast<std::size_t>(count);
    }
    return {};
}

}
