#include "platform/instance_message_bytes.h"

namespace kelvor::platform {

std::string encode_instance_message(const InstanceMessage& message)
{
    std::string bytes = message.working_folder;
    bytes += '\0';
    for (const auto& argument : message.arguments) {
        bytes += argument;
        bytes += '\0';
    }
    return bytes;
}

Result<InstanceMessage> decode_instance_message(std::string_view bytes)
{
    // Every part, the folder's included, ends with a zero byte, so an empty input or one without a
    // final zero is cut short.
    if (bytes.empty() || bytes.back() != '\0')
        return fail("the message is not complete");
    InstanceMessage message;
    bool first = true;
    // The final zero guarantees find never misses; "dir\0-x\0" gives folder "dir" and arguments
    // ["-x"].
    while (!bytes.empty()) {
        auto end = bytes.find('\0');
        auto part = std::string(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
        if (first)
            message.working_folder = std::move(part);
        else
            message.arguments.push_back(std::move(part));
        first = false;
    }
    return message;
}

}
