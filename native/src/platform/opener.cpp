#include "platform/opener.h"

#include "platform/stand_in.h"
#include "platform/system_services.h"

namespace kelvor::platform {

Result<void> open_url(const std::string& address)
{
    if (auto stand_in = current_stand_in())
        return stand_in->open_url(address);
    return system::open_url(address);
}

Result<void> open_path(const std::string& path)
{
    if (auto stand_in = current_stand_in())
        return stand_in->open_path(path);
    return system::open_path(path);
}

}
