/*
 * Tests InstanceGuard::claim. The first claim of a name is Primary, and its listener receives what
 * later claims of the same name hand over: their arguments and folder, sent through a named pipe.
 * Later claims are Secondary. The tests also check that the pipe is restricted to the running
 * account through AccountOnlySecurity. They check that a client accepts only a server of that
 * account, and that a claim fails when another program already holds the pipe's name.
 */
#include "platform/single_instance.h"
#include "platform/windows/handle.h"
#include "platform/windows/instance_names.h"
#include "platform/windows/pipe_server_account.h"
#include "platform/windows/user_account.h"

#include "instance_inbox.h"
#include "windows_test_support.h"

#include <gtest/gtest.h>

#include <aclapi.h>

#include <chrono>
#include <future>

namespace kelvor::platform {
namespace {

using Inbox = testing_support::InstanceInbox;

TEST(WindowsSingleInstance, LaterStartsHandTheirArgumentsAndFolderToTheFirst)
{
    Inbox inbox;
    // Only the first claim gets a listener; the later claims pass an empty one, since a Secondary
    // only sends.
    auto first = InstanceGuard::claim("kelvor-test-hand-over", { { "kelvor.exe" }, "C:\\" }, inbox.listener());
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->role(), InstanceGuard::Role::Primary);

    const InstanceMessage later[] = {
        { { "C:\\Program Files\\Kelvor\\kelvor.exe", "--hidden" }, "C:\\users\\Public" },
        { { "kelvor.exe", "", "two words", testing_support::emoji_name }, "C:\\" + testing_support::emoji_name },
        { {}, "" },
    };
    for (const auto& message : later) {
        auto second = InstanceGuard::claim("kelvor-test-hand-over", message, {});
        ASSERT_TRUE(second) << second.error();
        EXPECT_EQ(second->role(), InstanceGuard::Role::Secondary);
    }
    // The inbox gets the three messages in the order they were sent, equal field by field.
    EXPECT_EQ(inbox.wait_for(3), std::vector<InstanceMessage>(std::begin(later), std::end(later)));
}

TEST(WindowsSingleInstance, TheClaimIsFreeAgainOnceThePrimaryHasGone)
{
    Inbox inbox;
    {
        auto first = InstanceGuard::claim("kelvor-test-again", { { "a" }, "C:\\" }, {});
        ASSERT_TRUE(first) << first.error();
        ASSERT_EQ(first->role(), InstanceGuard::Role::Primary);
    }
    auto next = InstanceGuard::claim("kelvor-test-again", { { "b" }, "C:\\" }, inbox.listener());
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->role(), InstanceGuard::Role::Primary);
    // Names are separate claims.
    auto other = InstanceGuard::claim("kelvor-test-other", { { "c" }, "C:\\" }, {});
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ(other->role(), InstanceGuard::Role::Primary);
}

TEST(WindowsSingleInstance, StartsAtTheSameMomentAllArrive)
{
    Inbox inbox;
    auto first = InstanceGuard::claim("kelvor-test-crowd", { { "first" }, "C:\\" }, inbox.listener());
    ASSERT_TRUE(first) << first.error();
    constexpr int starts = 8;
    std::vector<std::future<bool>> handed;
    for (int i = 0; i < starts; ++i) {
        // Eight claims run at once on their own threads. Each must become Secondary, because the
        // Primary already holds the name.
        handed.push_back(std::async(std::launch::async, [i] {
            auto later = InstanceGuard::claim("kelvor-test-crowd", { { std::to_string(i) }, "C:\\" }, {});
            // Both a failed claim and a second Primary count as false.
            return later && later->role() == InstanceGuard::Role::Secondary;
        }));
    }
    for (auto& result : handed)
        EXPECT_TRUE(result.get());
    // Every one of the eight messages must reach the inbox, none lost in the crowd.
    EXPECT_EQ(inbox.wait_for(starts).size(), static_cast<std::size_t>(starts));
}

UserAccount own_account()
{
    auto account = UserAccount::of_process(::GetCurrentProcess());
    EXPECT_TRUE(account) << account.error();
    return std::move(account).value();
}

std::wstring test_pipe_name(const std::wstring& name)
{
    return L"\\\\.\\pipe\\kelvor-test-" + name + L"-" + std::to_wstring(::GetCurrentProcessId());
}

Handle make_pipe(const std::wstring& name, SECURITY_ATTRIBUTES* security)
{
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail when the name already exists. The pipe
    // allows one instance, in blocking byte mode with 4096-byte buffers. A null security gives the
    // default security.
    return Handle(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, security));
}

// What the pipe's own security says: its owner and the entries of its access list.
struct PipeSecurity {
    PSID owner { nullptr };
    PACL access { nullptr };
    PSECURITY_DESCRIPTOR descriptor { nullptr };
    ~PipeSecurity() { ::LocalFree(descriptor); }
};

TEST(WindowsSingleInstance, ThePipeIsThisAccountsAlone)
{
    const auto account = own_account();
    auto security = AccountOnlySecurity::create(account);
    ASSERT_TRUE(security) << security.error();
    const auto name = test_pipe_name(L"security");
    const Handle pipe = make_pipe(name, security->attributes());
    ASSERT_TRUE(pipe.valid()) << ::GetLastError();

    PipeSecurity read;
    ASSERT_EQ(::GetSecurityInfo(pipe.get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                  &read.owner, nullptr, &read.access, nullptr, &read.descriptor),
        static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(UserAccount::from_sid(read.owner).is(account));
    ASSERT_NE(read.access, nullptr);
    // Exactly one entry: any further grant, even to another account, fails the test.
    ASSERT_EQ(read.access->AceCount, 1);
    void* entry = nullptr;
    ASSERT_TRUE(::GetAce(read.access, 0, &entry));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    // The entry's SID is stored inline, starting at SidStart. const_cast is needed because
    // from_sid takes a non-const SID pointer.
    EXPECT_TRUE(UserAccount::from_sid(const_cast<DWORD*>(&allowed->SidStart)).is(account));
}

// The client hands its message only to a server of its own account.
TEST(WindowsSingleInstance, TheClientTrustsOnlyAServerOfItsOwnAccount)
{
    const auto account = own_account();
    auto security = AccountOnlySecurity::create(account);
    ASSERT_TRUE(security) << security.error();
    const auto name = test_pipe_name(L"server");
    const Handle server = make_pipe(name, security->attributes());
    ASSERT_TRUE(server.valid()) << ::GetLastError();
    // SECURITY_IDENTIFICATION lets the server identify this client but not act as it.
    const Handle client(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    ASSERT_TRUE(client.valid()) << ::GetLastError();

    auto own = check_pipe_server_account(client.get(), account);
    EXPECT_TRUE(own) << own.error();
    // S-1-5-18 is the well-known SID of the LocalSystem account, used here as an account that is
    // not the test's own.
    auto system = UserAccount::from_text(L"S-1-5-18");
    ASSERT_TRUE(system) << system.error();
    auto stranger = check_pipe_server_account(client.get(), *system);
    ASSERT_FALSE(stranger);
    EXPECT_EQ(stranger.error(), "the program that answers on the pipe belongs to another user");
}

// A program that made the pipe's name first keeps later starts from this one: the start says so instead of
// serving on a name whose messages could reach that program.
TEST(WindowsSingleInstance, APipeNameTakenBeforehandIsNamedInTheFailure)
{
    // The other program's pipe takes one client. (Wine lets a first instance join a name whose pipe has room
    // for more, which Windows refuses with "access denied"; the program takes both refusals as a taken name.)
    const std::string instance = "kelvor-test-taken-" + std::to_string(::GetCurrentProcessId());
    // instance_names gives the same pipe name that the claim will try, so the pipe made first
    // takes it.
    auto names = instance_names(instance, own_account());
    ASSERT_TRUE(names) << names.error();
    const Handle squatter = make_pipe(names->pipe, nullptr);
    ASSERT_TRUE(squatter.valid()) << ::GetLastError();
    auto claim = InstanceGuard::claim(instance, { { "kelvor.exe" }, "C:\\" }, {});
    ASSERT_FALSE(claim);
    EXPECT_NE(claim.error().find("another program holds the name of this program's pipe"), std::string::npos)
        << claim.error();
}

}
}
