#include "platform/single_instance.h"

#include "instance_inbox.h"
#include "temporary_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kelvor::platform {
namespace {

using testing_support::TemporaryHome;

using Inbox = testing_support::InstanceInbox;

// A client of the primary's socket that sends only what the test makes it send.
class RawCaller {
public:
    explicit RawCaller(const std::filesystem::path& socket_path)
        : m_socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        auto path = socket_path.string();
        std::copy(path.begin(), path.end(), address.sun_path);
        m_connected = ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval patience { 5, 0 };
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    }
    ~RawCaller() { ::close(m_socket); }
    RawCaller(const RawCaller&) = delete;
    RawCaller& operator=(const RawCaller&) = delete;

    bool connected() const { return m_connected; }
    bool send(std::string_view bytes) { return ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0; }
    void finish() { ::shutdown(m_socket, SHUT_WR); }
    // What the primary answered until it closed the connection, or nothing when it kept it open for 5 s.
    std::optional<std::string> answer()
    {
        std::string bytes;
        char buffer[16];
        while (true) {
            auto count = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (count < 0)
                return std::nullopt;
            if (count == 0)
                return bytes;
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
    }

private:
    int m_socket;
    bool m_connected { false };
};

// The instance is claimed under the identifier whose data folder TemporaryHome names.
constexpr const char* instance_name = "com.quorvane.kelvor";

struct SingleInstanceFixture : ::testing::Test {
    TemporaryHome home;
    std::filesystem::path socket_path() const { return home.data_folder() / "com.quorvane.kelvor.socket"; }
};

TEST_F(SingleInstanceFixture, LaterStartsHandTheirArgumentsAndFolderToTheFirst)
{
    Inbox inbox;
    auto first = InstanceGuard::claim(instance_name, { { "kelvor" }, "/home" }, inbox.listener());
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->role(), InstanceGuard::Role::Primary);

    const InstanceMessage later[] = {
        { { "/usr/bin/kelvor", "--hidden" }, "/home/user/a folder" },
        // Arguments may hold anything but a zero byte, and may be empty.
        { { "kelvor", "", "two words", "line\nbreak", "\xff\xfe not UTF-8", "--hidden" }, "/" },
        { {}, "" },
    };
    for (const auto& message : later) {
        auto second = InstanceGuard::claim(instance_name, message, [](InstanceMessage) { FAIL(); });
        ASSERT_TRUE(second) << second.error();
        EXPECT_EQ(second->role(), InstanceGuard::Role::Secondary);
    }
    auto received = inbox.wait_for(std::size(later));
    ASSERT_EQ(received.size(), std::size(later));
    for (std::size_t index = 0; index < received.size(); ++index)
        EXPECT_EQ(received[index], later[index]) << "message " << index;
}

// A desktop start and one from a terminal or a login script may differ in their runtime folder; they
// share the data folder, and with it the one instance. Another data folder is another instance.
TEST_F(SingleInstanceFixture, OneDataFolderHasOneInstanceWhateverTheRuntimeFolder)
{
    auto runtime = home.root() / "runtime";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    home.environment().set("XDG_RUNTIME_DIR", runtime.string());
    Inbox inbox;
    auto first = InstanceGuard::claim(instance_name, { { "kelvor" }, "/" }, inbox.listener());
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->role(), InstanceGuard::Role::Primary);

    home.environment().unset("XDG_RUNTIME_DIR");
    auto without_runtime = InstanceGuard::claim(instance_name, { { "kelvor", "a" }, "/" }, {});
    ASSERT_TRUE(without_runtime) << without_runtime.error();
    EXPECT_EQ(without_runtime->role(), InstanceGuard::Role::Secondary);
    EXPECT_EQ(inbox.wait_for(1).size(), 1u);

    home.environment().set("XDG_DATA_HOME", (home.root() / "other data").string());
    auto other = InstanceGuard::claim(instance_name, { { "kelvor" }, "/" }, {});
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ(other->role(), InstanceGuard::Role::Primary);
}

TEST_F(SingleInstanceFixture, WhenThePrimaryEndsTheNextStartTakesOver)
{
    {
        auto first = InstanceGuard::claim(instance_name, { { "kelvor" }, "/" }, {});
        ASSERT_TRUE(first);
        ASSERT_EQ(first->role(), InstanceGuard::Role::Primary);
    }
    // A socket file left behind by an instance that crashed must not stand in the way either.
    std::ofstream(socket_path()) << "left over";
    Inbox inbox;
    auto next = InstanceGuard::claim(instance_name, { { "kelvor" }, "/" }, inbox.listener());
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->role(), InstanceGuard::Role::Primary);
    auto later = InstanceGuard::claim(instance_name, { { "kelvor", "again" }, "/" }, {});
    ASSERT_TRUE(later);
    EXPECT_EQ(later->role(), InstanceGuard::Role::Secondary);
    EXPECT_EQ(inbox.wait_for(1).size(), 1u);
}

TEST_F(SingleInstanceFixture, AMalformedMessageIsDroppedAndLaterStartsStillArrive)
{
    Inbox inbox;
    auto first = InstanceGuard::claim(instance_name, { { "kelvor" }, "/" }, inbox.listener());
    ASSERT_TRUE(first);
    {
        // Not ended by a zero byte: not a start's message.
        RawCaller garbage(socket_path());
        ASSERT_TRUE(garbage.connected());
        ASSERT_TRUE(garbage.send("garbage"));
        garbage.finish();
        EXPECT_EQ(garbage.answer(), "") << "a malformed message is not acknowledged";
    }
    auto second = InstanceGuard::claim(instance_name, { { "kelvor", "x" }, "/tmp" }, {});
    ASSERT_TRUE(second);
    auto received = inbox.wait_for(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (InstanceMessage { { "kelvor", "x" }, "/tmp" }));
}

// Callers that connect and then say nothing, or trickle a byte at a time, are heard beside the later
// starts: a start hands over at once however many of them wait, and they are let go after their time.
TEST_F(SingleInstanceFixture, SilentAndTricklingCallersHoldUpNoLaterStart)
{
    Inbox inbox;
    auto first = InstanceGuard::claim(instance_name, { { "kelvor" }, "/" }, inbox.listener());
    ASSERT_TRUE(first) << first.error();

    // 1. Three silent callers, each allowed two seconds, outlast the five that a later start waits.
    std::vector<std::unique_ptr<RawCaller>> silent;
    for (int index = 0; index < 3; ++index) {
        silent.push_back(std::make_unique<RawCaller>(socket_path()));
        ASSERT_TRUE(silent.back()->connected());
    }
    // 2. A trickler sends a byte every tenth of a second and never ends its message.
    RawCaller trickler(socket_path());
    ASSERT_TRUE(trickler.connected());
    std::atomic<bool> stop_trickling { false };
    std::thread trickling([&] {
        for (int sent = 0; sent < 50 && !stop_trickling.load() && trickler.send("x"); ++sent)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });

    // 3. A start and a well-formed message from a raw caller both get through while those wait.
    auto second = InstanceGuard::claim(instance_name, { { "kelvor", "--hidden" }, "/home" }, {});
    RawCaller late(socket_path());
    ASSERT_TRUE(late.connected());
    ASSERT_TRUE(late.send(std::string_view("/tmp\0kelvor\0", 12)));
    late.finish();
    EXPECT_EQ(late.answer(), "ok");
    stop_trickling.store(true);
    trickling.join();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->role(), InstanceGuard::Role::Secondary);
    const std::vector<InstanceMessage> expected {
        { { "kelvor", "--hidden" }, "/home" },
        { { "kelvor" }, "/tmp" },
    };
    EXPECT_EQ(inbox.wait_for(2), expected);

    // 4. The slow callers are let go unanswered once their time is up.
    for (auto& caller : silent)
        EXPECT_EQ(caller->answer(), "");
    EXPECT_EQ(trickler.answer(), "");
}

// The first start makes the data folder; one that others could enter is made this user's alone before
// it holds the socket, so that nobody else can plant one there or take the claim first.
TEST_F(SingleInstanceFixture, TheDataFolderIsMadeAndKeptPrivate)
{
    for (bool exists_open : { false, true }) {
        SCOPED_TRACE(exists_open ? "a folder that others may write into" : "no folder yet");
        if (exists_open) {
            std::filesystem::create_directories(home.data_folder());
            ::chmod(home.data_folder().c_str(), 0777);
        }
        auto guard = InstanceGuard::claim(instance_name, { { "kelvor" }, "/" }, {});
        ASSERT_TRUE(guard) << guard.error();
        EXPECT_EQ(guard->role(), InstanceGuard::Role::Primary);
        struct stat status;
        ASSERT_EQ(::stat(home.data_folder().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_TRUE(std::filesystem::is_socket(socket_path()));
    }
}

// A data folder deeper than a socket address can name is still reached, by later starts too.
TEST_F(SingleInstanceFixture, ADataFolderWithALongPathWorks)
{
    auto deep = home.data_home() / std::string(120, 'd');
    home.environment().set("XDG_DATA_HOME", deep.string());
    Inbox inbox;
    auto first = InstanceGuard::claim(instance_name, { { "kelvor" }, "/" }, inbox.listener());
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->role(), InstanceGuard::Role::Primary);
    auto second = InstanceGuard::claim(instance_name, { { "kelvor", "b" }, "/" }, {});
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->role(), InstanceGuard::Role::Secondary);
    auto received = inbox.wait_for(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (InstanceMessage { { "kelvor", "b" }, "/" }));
}

}
}
