/*
 * Tests InstanceGuard::claim. The first claim of a name becomes Primary and receives each later
 * claimant's arguments and working folder on its listener. Later claims of the same name become
 * Secondary and deliver their message. Each test runs with XDG_RUNTIME_DIR pointed at a private
 * temporary folder, so sockets and lock files stay there, and Inbox lets the test thread wait for
 * what the listener thread collects.
 */
#include "platform/single_instance.h"

#include "temporary_environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvor::platform {
namespace {

using testing_support::ScopedEnvironment;
using testing_support::TemporaryFolder;

// Messages that reached the primary, from its listening thread.
struct Inbox {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<InstanceMessage> messages;

    // The listener is called from the primary's listening thread, so it appends under the lock and
    // wakes any wait_for.
    InstanceGuard::Listener listener()
    {
        return [this](InstanceMessage message) {
            std::lock_guard guard { lock };
            messages.push_back(std::move(message));
            changed.notify_all();
        };
    }
    // Waits at most five seconds and then returns whatever has arrived, so a missing message fails
    // the caller's size check instead of hanging the test.
    std::vector<InstanceMessage> wait_for(std::size_t count)
    {
        std::unique_lock guard { lock };
        changed.wait_for(guard, std::chrono::seconds(5), [&] { return messages.size() >= count; });
        return messages;
    }
};

struct SingleInstanceFixture : ::testing::Test {
    TemporaryFolder runtime;
    ScopedEnvironment environment;
    // The folder is set to owner-only access because, as the last test shows, a runtime folder
    // that others may write into is not used.
    SingleInstanceFixture()
    {
        ::chmod(runtime.path().c_str(), 0700);
        environment.set("XDG_RUNTIME_DIR", runtime.path().string());
    }
};

TEST_F(SingleInstanceFixture, LaterStartsHandTheirArgumentsAndFolderToTheFirst)
{
    Inbox inbox;
    auto first = InstanceGuard::claim("kelvor-test", { { "kelvor" }, "/home" }, inbox.listener());
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->role(), InstanceGuard::Role::Primary);

    const InstanceMessage later[] = {
        { { "/usr/bin/kelvor", "--hidden" }, "/home/user/a folder" },
        // Arguments may hold anything but a zero byte, and may be empty.
        { { "kelvor", "", "two words", "line\nbreak", "\xff\xfe not UTF-8", "--hidden" }, "/" },
        { {}, "" },
    };
    for (const auto& message : later) {
        // A secondary's listener must never be called, so any call fails the test.
        auto second = InstanceGuard::claim("kelvor-test", message, [](InstanceMessage) { FAIL(); });
        ASSERT_TRUE(second) << second.error();
        EXPECT_EQ(second->role(), InstanceGuard::Role::Secondary);
    }
    // Messages are expected in the order the secondaries claimed, checked element by element
    // below.
    auto received = inbox.wait_for(std::size(later));
    ASSERT_EQ(received.size(), std::size(later));
    for (std::size_t index = 0; index < received.size(); ++index)
        EXPECT_EQ(received[index], later[index]) << "message " << index;
}

TEST_F(SingleInstanceFixture, ClaimsOfOtherNamesAreIndependent)
{
    Inbox inbox;
    auto first = InstanceGuard::claim("kelvor-test", { { "kelvor" }, "/" }, inbox.listener());
    // A different name is an independent claim: it becomes Primary even though kelvor-test is
    // held, and needs no listener.
    auto other = InstanceGuard::claim("other-test", { { "other" }, "/" }, {});
    ASSERT_TRUE(first && other);
    EXPECT_EQ(other->role(), InstanceGuard::Role::Primary);
}

TEST_F(SingleInstanceFixture, WhenThePrimaryEndsTheNextStartTakesOver)
{
    {
        // Destroying this guard at the end of the block releases the claim.
        auto first = InstanceGuard::claim("kelvor-test", { { "kelvor" }, "/" }, {});
        ASSERT_TRUE(first);
        ASSERT_EQ(first->role(), InstanceGuard::Role::Primary);
    }
    // A socket file left behind by an instance that crashed must not stand in the way either.
    std::ofstream(runtime.path() / "kelvor-test.socket") << "left over";
    Inbox inbox;
    // Becomes Primary despite the stale file, and then serves the next claim.
    auto next = InstanceGuard::claim("kelvor-test", { { "kelvor" }, "/" }, inbox.listener());
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->role(), InstanceGuard::Role::Primary);
    auto later = InstanceGuard::claim("kelvor-test", { { "kelvor", "again" }, "/" }, {});
    ASSERT_TRUE(later);
    EXPECT_EQ(later->role(), InstanceGuard::Role::Secondary);
    EXPECT_EQ(inbox.wait_for(1).size(), 1u);
}

TEST_F(SingleInstanceFixture, AMalformedMessageIsDroppedAndLaterStartsStillArrive)
{
    Inbox inbox;
    auto first = InstanceGuard::claim("kelvor-test", { { "kelvor" }, "/" }, inbox.listener());
    ASSERT_TRUE(first);
    {
        // Not ended by a zero byte: not a start's message.
        int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Connects by hand to the primary's socket path, to send bytes that no claimant would
        // send.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        auto path = (runtime.path() / "kelvor-test.socket").string();
        std::copy(path.begin(), path.end(), address.sun_path);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Seven bytes with no terminating zero byte; shutting down the write side then tells the
        // primary that the message is complete.
        ASSERT_EQ(::write(client, "garbage", 7), 7);
        ::shutdown(client, SHUT_WR);
        char answer[4];
        // A read of 0 means the primary closed the connection without sending an acknowledgement.
        EXPECT_EQ(::read(client, answer, sizeof answer), 0) << "a malformed message is not acknowledged";
        ::close(client);
    }
    // The primary still accepts a valid start after the malformed one, and the inbox holds only
    // this message.
    auto second = InstanceGuard::claim("kelvor-test", { { "kelvor", "x" }, "/tmp" }, {});
    ASSERT_TRUE(second);
    auto received = inbox.wait_for(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (InstanceMessage { { "kelvor", "x" }, "/tmp" }));
}

TEST_F(SingleInstanceFixture, AnUnsafeRuntimeFolderIsNotUsed)
{
    // Others may write into this folder, so they could plant a socket of their own there.
    ::chmod(runtime.path().c_str(), 0777);
    // The process id keeps the name unique, since the /tmp fallback folder persists between runs.
    auto name = "kelvor-test-" + std::to_string(::getpid());
    auto guard = InstanceGuard::claim(name, { { "kelvor" }, "/" }, {});
    ASSERT_TRUE(guard) << guard.error();
    EXPECT_FALSE(std::filesystem::exists(runtime.path() / (name + ".lock")));
    // The fallback is a per-user folder under /tmp; lstat checks the folder itself, not something
    // a link might point to, and it must be owner-only.
    auto fallback = std::filesystem::path("/tmp") / ("kelvor-" + std::to_string(::getuid()));
    EXPECT_TRUE(std::filesystem::exists(fallback / (name + ".lock")));
    struct stat status;
    ASSERT_EQ(::lstat(fallback.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // Assigning an error value destroys the held guard, which releases the claim before its lock
    // file is removed.
    guard = fail("released");
    std::filesystem::remove(fallback / (name + ".lock"));
}

}
}
