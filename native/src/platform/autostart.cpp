/*
 * Routes each autostart call to the object that current_stand_in returns, when it returns one, and
 * to the system's own functions otherwise; the check is made anew on every call, so a change in
 * what it returns takes effect at the next call.
 */
#include "platform/autostart.h"

#include "platform/stand_in.h"
#include "platform/system_services.h"

namespace kelvor::platform {

Result<bool> autostart_enabled(const std::string& identifier)
{
    if (auto stand_in = current_stand_in())
        return stand_in->autostart_enabled(identifier);
    return system::autostart_enabled(identifier);
}

Result<void> enable_autostart(const AutostartEntry& entry)
{
    if (auto stand_in = current_stand_in())
        return stand_in->enable_autostart(entry);
    return system::enable_autostart(entry);
}

Result<void> disable_autostart(const std::string& identifier)
{
    if (auto stand_in = current_stand_in())
        return stand_in->disable_autostart(identifier);
    return system::disable_autostart(identifier);
}

}
