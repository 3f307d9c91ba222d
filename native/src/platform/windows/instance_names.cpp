#include "platform/windows/instance_names.h"

#include "platform/windows/wide_text.h"

namespace kelvor::platform {

Result<InstanceNames> instance_names(const std::string& name, const UserAccount& account)
{
    TRY_ASSIGN(sid, account.text());
    DWORD session = 0;
    (void)::ProcessIdToSessionId(::GetCurrentProcessId(), &session); // Session 0 is as good a name on failure.
    const std::wstring base = to_wide(name) + L"-" + sid;
    return InstanceNames { L"Local\\" + base, L"\\\\.\\pipe\\" + base + L"-" + std::to_wstring(session) };
}

}
