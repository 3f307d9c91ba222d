/*
 * Fills 16 bytes from the platform's random source and answers them hex-encoded; a failed fill
 * answers an error instead.
 */
#include "app/session_token.h"

#include "platform/random.h"
#include "util/hex.h"

#include <array>
#include <cstddef>

namespace kelvor {

Result<std::string> new_session_token()
{
    std::array<std::byte, 16> bytes {};
    if (!platform::fill_random(bytes))
        return fail("unexpected situation");
    return hex_encode(bytes);
}

}
