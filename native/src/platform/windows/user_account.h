#pragma once

#include "util/result.h"

#include <windows.h>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kelvor::platform {

// One account's security identifier, as a process's token names its user.
class UserAccount {
public:
    // The account that `process` runs as; the error names the call that failed and why.
    [[nodiscard]] static Result<UserAccount> of_process(HANDLE process);
    // The account that a security identifier in text form ("S-1-5-18") names.
    [[nodiscard]] static Result<UserAccount> from_text(const std::wstring& text);
    // A copy of a valid security identifier.
    static UserAccount from_sid(PSID sid);

    PSID sid() const { return reinterpret_cast<PSID>(const_cast<std::byte*>(m_sid.data())); }
    // The identifier in text form, "S-1-5-21-…".
    [[nodiscard]] Result<std::wstring> text() const;
    bool is(const UserAccount& other) const { return ::EqualSid(sid(), other.sid()) != FALSE; }

private:
    explicit UserAccount(std::vector<std::byte> sid)
        : m_sid(std::move(sid))
    {
    }
    std::vector<std::byte> m_sid;
};

// Security attributes for a named object that this account alone may use: the account owns it and is the
// only entry of its access list, which inherits nothing. Other accounts can neither open the object nor make
// another instance of a pipe under its name. The account is granted access by its identifier, so a process
// of the same account that runs as administrator and one that does not can both use the object.
class AccountOnlySecurity {
public:
    [[nodiscard]] static Result<AccountOnlySecurity> create(const UserAccount& account);

    SECURITY_ATTRIBUTES* attributes() { return &m_attributes; }

private:
    struct LocalFree {
        void operator()(void* memory) const { ::LocalFree(memory); }
    };
    explicit AccountOnlySecurity(PSECURITY_DESCRIPTOR descriptor);
    std::unique_ptr<void, LocalFree> m_descriptor;
    SECURITY_ATTRIBUTES m_attributes {};
};

}
