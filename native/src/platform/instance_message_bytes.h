#pragma once

#include "platform/single_instance.h"

#include <string>
#include <string_view>

namespace kelvor::platform {

// A start's message as bytes: the working folder, then each argument, each ended by a zero byte, which
// no argument can hold.
std::string encode_instance_message(const InstanceMessage& message);

// The message back from its bytes; fails when they are not a whole message.
[[nodiscard]] Result<InstanceMessage> decode_instance_message(std::string_view bytes);

}
