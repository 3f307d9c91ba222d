#pragma once

#include "platform/windows/user_account.h"
#include "util/result.h"

#include <string>

namespace kelvor::platform {

// The names of an instance guard's claim (a mutex) and of the pipe that the primary listens on. Both hold the
// user's security identifier, so that two users' instances never meet; the mutex lives in the session's own
// namespace, and the pipe's name holds the session, as pipe names are machine-wide.
struct InstanceNames {
    std::wstring mutex;
    std::wstring pipe;
};

// The names for the instance `name` of `account` in this process's session.
[[nodiscard]] Result<InstanceNames> instance_names(const std::string& name, const UserAccount& account);

}
