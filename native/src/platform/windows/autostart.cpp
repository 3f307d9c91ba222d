#include "platform/system_services.h"

#include "platform/system_error.h"
#include "platform/windows/command_line.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <vector>

namespace kelvor::platform::system {

namespace {

// What Windows starts when this user logs in: one value per program, named by the program's identifier,
// holding the command line.
constexpr const wchar_t* run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Where Explorer keeps what the user chose in the Task Manager's start-up list: a binary record named like the
// Run value, whose first byte is odd while the user has switched the program off there. The Run value stays
// in place meanwhile, and Windows does not start the program.
constexpr const wchar_t* approval_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

tl::unexpected<std::string> registry_failure(LSTATUS status)
{
    return fail(system_error_text(static_cast<int>(status)));
}

// Whether the user has switched the program's Run value off in the Task Manager. No record, or a record of
// another type than Explorer writes, is no choice of the user's.
Result<bool> switched_off_in_task_manager(const std::wstring& name)
{
    DWORD size = 0;
    LSTATUS status
        = ::RegGetValueW(HKEY_CURRENT_USER, approval_key, name.c_str(), RRF_RT_REG_BINARY, nullptr, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_UNSUPPORTED_TYPE)
        return false;
    if (status != ERROR_SUCCESS)
        return registry_failure(status);
    std::vector<BYTE> record(size);
    status = ::RegGetValueW(
        HKEY_CURRENT_USER, approval_key, name.c_str(), RRF_RT_REG_BINARY, nullptr, record.data(), &size);
    if (status != ERROR_SUCCESS)
        return registry_failure(status);
    return size > 0 && (record[0] & 1) != 0;
}

}

Result<bool> autostart_enabled(const std::string& identifier)
{
    const std::wstring name = to_wide(identifier);
    // An expandable text counts as well; RegGetValue takes it only with RRF_NOEXPAND when no buffer is given.
    const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, run_key, name.c_str(),
        RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, nullptr, nullptr);
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    if (status != ERROR_SUCCESS)
        return registry_failure(status);
    // The user sees the program off when the Task Manager has it off, and so does Windows at the next login.
    TRY_ASSIGN(switched_off, switched_off_in_task_manager(name));
    return !switched_off;
}

Result<void> enable_autostart(const AutostartEntry& entry)
{
    // 1. The command line: the program in quotes, then its arguments, each read back as it stands.
    std::vector<std::wstring> arguments;
    for (const auto& argument : entry.arguments)
        arguments.push_back(to_wide(argument));
    const std::wstring line = command_line(entry.program.native(), arguments);
    // 2. One value, written at once, replacing an earlier one of the same name.
    HKEY key = nullptr;
    LSTATUS status = ::RegCreateKeyExW(
        HKEY_CURRENT_USER, run_key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return registry_failure(status);
    const std::wstring name = to_wide(entry.identifier);
    status = ::RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(line.c_str()),
        static_cast<DWORD>((line.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return registry_failure(status);
    // 3. Switching it on here is the user's newer choice: the Task Manager's "off" record goes, as without a
    //    record Windows starts the program.
    status = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, approval_key, name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return registry_failure(status);
    return {};
}

Result<void> disable_autostart(const std::string& identifier)
{
    const std::wstring name = to_wide(identifier);
    const LSTATUS status = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, run_key, name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return registry_failure(status);
    return {};
}

}
