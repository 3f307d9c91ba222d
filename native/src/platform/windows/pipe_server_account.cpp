#include "platform/windows/pipe_server_account.h"

#include "platform/system_error.h"
#include "platform/windows/handle.h"

#include <aclapi.h>

namespace kelvor::platform {
namespace {

constexpr std::string_view another_user = "the program that answers on the pipe belongs to another user";

Result<UserAccount> server_process_account(HANDLE pipe)
{
    ULONG process_id = 0;
    if (!::GetNamedPipeServerProcessId(pipe, &process_id))
        return fail(last_system_error_text("GetNamedPipeServerProcessId"));
    const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (!process.valid())
        return fail(last_system_error_text("OpenProcess"));
    return UserAccount::of_process(process.get());
}

Result<UserAccount> pipe_owner(HANDLE pipe)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = ::GetSecurityInfo(
        pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor);
    if (status != ERROR_SUCCESS)
        return fail(system_error_text("GetSecurityInfo", "", static_cast<int>(status)));
    auto account = UserAccount::from_sid(owner);
    ::LocalFree(descriptor);
    return account;
}

}

Result<void> check_pipe_server_account(HANDLE pipe, const UserAccount& account)
{
    if (auto server = server_process_account(pipe))
        return server->is(account) ? Result<void> {} : fail(std::string(another_user));
    auto owner = pipe_owner(pipe);
    if (!owner)
        return fail("whose program answers on the pipe cannot be told: " + owner.error());
    return owner->is(account) ? Result<void> {} : fail(std::string(another_user));
}

}
