#pragma once

#include "platform/windows/user_account.h"
#include "util/result.h"

#include <windows.h>

namespace kelvor::platform {

// Checks that the program serving the pipe whose client end is `pipe` runs as `account`, so that what a
// client sends reaches no other user's program that took the pipe's name first. The server's process token
// says whose it is. A server of the same account that runs as administrator keeps its token from a client
// without those rights; then the pipe's owner says it instead, which the server set to its own account and
// which no other account but an administrator's can set to this one. The error says why the server is not
// trusted.
[[nodiscard]] Result<void> check_pipe_server_account(HANDLE pipe, const UserAccount& account);

}
