#include "app/start_at_login.h"

#include "app/setup.h"
#include "platform/autostart.h"
#include "platform/executable_path.h"

#include "app_identity.h"

namespace kelvor {

Result<bool> start_at_login_enabled()
{
    return platform::autostart_enabled(std::string(app_identity::identifier));
}

Result<void> set_start_at_login(bool on)
{
    const std::string identifier { app_identity::identifier };
    if (!on)
        return platform::disable_autostart(identifier);
    // The entry names the program's file as it is now, wherever it was started from.
    TRY_ASSIGN(program, platform::executable_path());
    return platform::enable_autostart(
        { identifier, std::string(app_identity::product_name), std::move(program), { std::string(hidden_argument) } });
}

}
