/*
 * Represents a Windows account by its own copy of its SID bytes, and builds security attributes
 * that give that account alone access. of_process reads the user SID from a process token,
 * from_text parses the SID's string form, and text turns it back into that form.
 * AccountOnlySecurity::create writes a descriptor string from that text, converts it, and wraps it
 * in attributes whose handles no child process inherits.
 */
#include "platform/windows/user_account.h"

#include "platform/system_error.h"
#include "platform/windows/handle.h"

#include <sddl.h>

namespace kelvor::platform {

Result<UserAccount> UserAccount::of_process(HANDLE process)
{
    HANDLE token_handle = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token_handle))
        return fail(last_system_error_text("OpenProcessToken"));
    const Handle token(token_handle);
    // The first call only asks for the needed size; a size of zero means it could not even say
    // that.
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<std::byte> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return fail(last_system_error_text("GetTokenInformation"));
    return from_sid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

UserAccount UserAccount::from_sid(PSID sid)
{
    const auto* first = static_cast<const std::byte*>(sid);
    return UserAccount(std::vector<std::byte>(first, first + ::GetLengthSid(sid)));
}

Result<UserAccount> UserAccount::from_text(const std::wstring& text)
{
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(text.c_str(), &sid))
        return fail(last_system_error_text("ConvertStringSidToSid"));
    // from_sid copies the bytes, so the system's buffer can be freed right after.
    auto account = from_sid(sid);
    ::LocalFree(sid);
    return account;
}

Result<std::wstring> UserAccount::text() const
{
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid(), &text))
        return fail(last_system_error_text("ConvertSidToStringSid"));
    std::wstring copy(text);
    ::LocalFree(text);
    return copy;
}

AccountOnlySecurity::AccountOnlySecurity(PSECURITY_DESCRIPTOR descriptor)
    : m_descriptor(descriptor)
{
    m_attributes.nLength = sizeof m_attributes;
    // The attributes only point at the descriptor, so they are usable only while this object keeps
    // it.
    m_attributes.lpSecurityDescriptor = descriptor;
    m_attributes.bInheritHandle = FALSE;
}

Result<AccountOnlySecurity> AccountOnlySecurity::create(const UserAccount& account)
{
    // Owner: the account; access list: protected from inheritance, one entry granting the account everything.
    TRY_ASSIGN(sid, account.text());
    const std::wstring description = L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            description.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return fail(last_system_error_text("ConvertStringSecurityDescriptorToSecurityDescriptor"));
    return AccountOnlySecurity(descriptor);
}

}
