#include "platform/single_instance.h"

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/instance_message_bytes.h"
#include "platform/linux/accept_shortage.h"
#include "platform/linux/file_descriptor.h"
#include "platform/socket.h"
#include "platform/system_error.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kelvor::platform {

using namespace std::chrono_literals;

namespace {

// A start's message is its working folder and arguments; anything longer is no start of ours.
constexpr std::size_t max_message_bytes = 1 << 20;
// How long a later start waits for the primary: it may be between taking the lock and listening.
constexpr auto hand_over_patience = 5s;
// How long the primary gives one connection to send its whole message. Connections are heard side by
// side, so a client that is silent or trickles holds up no other start, and is dropped after this.
constexpr auto connection_patience = 2s;
constexpr std::string_view acknowledgement = "ok";

// A folder that only this user can enter, so that nobody else can plant the socket or take the lock.
bool is_private_folder(const FileDescriptor& folder)
{
    struct stat status;
    return ::fstat(folder.get(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid()
        && (status.st_mode & 077) == 0;
}

// The data folder itself: one data folder has one instance, whatever the environment of each start (a
// desktop start and one from a login script may differ in $XDG_RUNTIME_DIR), and no other user can take
// the claim first. The folder is made here when this is the first start, private like everything in it.
Result<FileDescriptor> open_guard_folder(const std::string& identifier, std::filesystem::path& folder)
{
    TRY_ASSIGN(data_folder, app_data_folder(identifier));
    folder = std::move(data_folder);
    if (auto created = create_folder_chain(folder); !created)
        return fail(folder.string() + ": " + created.error());
    make_own_folder_private(folder);
    FileDescriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.valid())
        return fail(last_system_error_text("open", folder.string()));
    if (!is_private_folder(handle))
        return fail(folder.string() + " is not a folder that only this user can enter");
    return handle;
}

// The socket's address: its path in the folder, or, when that is too long for a socket address, the
// same file reached through the opened folder's entry in /proc.
Result<sockaddr_un> socket_address(const FileDescriptor& folder, const std::filesystem::path& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    auto text = path.native();
    if (text.size() >= sizeof address.sun_path)
        text = "/proc/self/fd/" + std::to_string(folder.get()) + "/" + path.filename().native();
    if (text.size() >= sizeof address.sun_path)
        return fail("the path " + path.native() + " is too long for a socket");
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

void set_timeouts(const FileDescriptor& socket, std::chrono::seconds patience)
{
    timeval timeout { static_cast<time_t>(patience.count()), 0 };
    (void)::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    (void)::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

Result<void> send_all(const FileDescriptor& socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a peer that went away must give an error, not end this process with SIGPIPE.
        auto count = retry_on_interrupt([&] { return ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL); });
        if (count < 0)
            return fail(last_system_error_text("send"));
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

Result<std::string> receive_all(const FileDescriptor& socket, std::size_t limit)
{
    std::string bytes;
    char buffer[4096];
    while (true) {
        auto count = retry_on_interrupt([&] { return ::recv(socket.get(), buffer, sizeof buffer, 0); });
        if (count < 0)
            return fail(last_system_error_text("recv"));
        if (count == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > limit)
            return fail("the message is too long");
    }
}

// Only this user's own processes may hand over a start. The folder is private already; this holds
// even where a desktop made $XDG_RUNTIME_DIR reachable to others.
bool is_same_user(const FileDescriptor& connection)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// A later start being heard by the primary: what it has sent so far, and until when it may send.
struct Caller {
    FileDescriptor connection;
    std::string bytes;
    std::chrono::steady_clock::time_point deadline;
};

// Takes what the caller has sent without waiting. Answers its message once it is complete, nothing
// while more may come, or a failure that ends the call.
Result<std::optional<InstanceMessage>> read_from(Caller& caller)
{
    char buffer[4096];
    while (true) {
        auto count = retry_on_interrupt([&] { return ::recv(caller.connection.get(), buffer, sizeof buffer, 0); });
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return std::optional<InstanceMessage> {};
        if (count < 0)
            return fail(last_system_error_text("recv"));
        if (count == 0)
            break;
        caller.bytes.append(buffer, static_cast<std::size_t>(count));
        if (caller.bytes.size() > max_message_bytes)
            return fail("the message is too long");
    }
    // 1. The caller has said all; only a well-formed message is acknowledged.
    TRY_ASSIGN(message, decode_instance_message(caller.bytes));
    // 2. The acknowledgement fits into the empty send buffer of a fresh connection, so this does not wait.
    TRY(send_all(caller.connection, acknowledgement));
    return std::optional<InstanceMessage> { std::move(message) };
}

// Milliseconds from now until the earliest deadline, rounded up, for poll; -1 (no limit) when none.
int poll_timeout(const std::vector<Caller>& callers)
{
    if (callers.empty())
        return -1;
    auto earliest = std::ranges::min_element(callers, {}, &Caller::deadline)->deadline;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(earliest - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Takes the lock without waiting; answers whether this process now holds it. The descriptor is
// close-on-exec: a program that Kelvor starts must not inherit the lock and keep it after Kelvor ends.
Result<bool> try_lock(const FileDescriptor& lock)
{
    if (retry_on_interrupt([&] { return ::flock(lock.get(), LOCK_EX | LOCK_NB); }) == 0)
        return true;
    if (errno == EWOULDBLOCK)
        return false;
    return fail(last_system_error_text("flock"));
}

Result<FileDescriptor> listen_on(const FileDescriptor& folder, const std::filesystem::path& path)
{
    TRY_ASSIGN(address, socket_address(folder, path));
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        return fail(last_system_error_text("socket"));
    // A socket file left by an instance that ended is in the way; the lock says that none runs now.
    (void)::unlink(path.c_str());
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail(last_system_error_text("bind", path.string()));
    if (::listen(socket.get(), 16) != 0)
        return fail(last_system_error_text("listen", path.string()));
    return socket;
}

// One attempt to hand the message to the primary: true when it took it, false when nobody listens
// on the socket (yet, or any more), so that trying again makes sense.
Result<bool> hand_over(const FileDescriptor& folder, const std::filesystem::path& path, const InstanceMessage& message)
{
    TRY_ASSIGN(address, socket_address(folder, path));
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        return fail(last_system_error_text("socket"));
    if (retry_on_interrupt(
            [&] { return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address); })
        != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED)
            return false;
        return fail(last_system_error_text("connect", path.string()));
    }
    set_timeouts(socket, std::chrono::duration_cast<std::chrono::seconds>(hand_over_patience));
    TRY(send_all(socket, encode_instance_message(message)));
    (void)::shutdown(socket.get(), SHUT_WR);
    TRY_ASSIGN(answer, receive_all(socket, acknowledgement.size()));
    if (answer != acknowledgement)
        return fail("the running instance did not take the message");
    return true;
}

}

struct InstanceGuard::Primary {
    FileDescriptor lock;
    FileDescriptor socket;
    std::filesystem::path socket_path;
    FileDescriptor wake; // Written once, to stop the listening thread.
    Listener listener;
    std::thread thread;

    // Hears every later start at once on one thread: a start is acknowledged and handed to the listener
    // as soon as its whole message is in, however long other connections take.
    void serve()
    {
        std::vector<Caller> callers;
        std::vector<pollfd> watched;
        while (true) {
            // 1. Callers that did not finish in time are dropped; their starts will fail or try again.
            auto now = std::chrono::steady_clock::now();
            std::erase_if(callers, [&](const Caller& caller) { return caller.deadline <= now; });

            // 2. Wait for the stop, a new connection or bytes from a caller, at most until a deadline.
            watched.assign({ { wake.get(), POLLIN, 0 }, { socket.get(), POLLIN, 0 } });
            for (const auto& caller : callers)
                watched.push_back({ caller.connection.get(), POLLIN, 0 });
            if (::poll(watched.data(), watched.size(), poll_timeout(callers)) < 0) {
                if (errno != EINTR)
                    std::this_thread::sleep_for(accept_shortage_pause); // Out of memory: wait rather than spin.
                continue;
            }
            if (watched[0].revents != 0)
                return;

            // 3. Callers that sent something, or hung up, are read; a complete message is handed on,
            //    and a caller that is done, or failed, is let go.
            for (std::size_t index = 0; index < callers.size(); ++index) {
                if (watched[index + 2].revents == 0)
                    continue;
                auto message = read_from(callers[index]);
                if (message && !*message)
                    continue;
                callers[index].connection = FileDescriptor {};
                if (message && listener)
                    listener(std::move(**message));
            }
            std::erase_if(callers, [](const Caller& caller) { return !caller.connection.valid(); });

            // 4. A new connection, heard from the next turn on.
            if (watched[1].revents != 0)
                accept_caller(callers);
        }
    }

    void accept_caller(std::vector<Caller>& callers)
    {
        FileDescriptor connection(retry_on_interrupt(
            [&] { return ::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); }));
        if (!connection.valid()) {
            // Out of descriptors: the caller stays queued, and asking again at once would only spin. Any
            // other failure is a caller that went away, which is no matter.
            if (is_accept_shortage(errno))
                std::this_thread::sleep_for(accept_shortage_pause);
            return;
        }
        if (!is_same_user(connection))
            return;
        callers.push_back({ std::move(connection), {}, std::chrono::steady_clock::now() + connection_patience });
    }

    ~Primary()
    {
        if (thread.joinable()) {
            (void)::eventfd_write(wake.get(), 1);
            thread.join();
        }
        // Still under the lock, so the file is ours to remove.
        if (socket.valid())
            (void)::unlink(socket_path.c_str());
    }
};

Result<InstanceGuard> InstanceGuard::claim(const std::string& name, const InstanceMessage& message, Listener listener)
{
    // 1. The data folder, whose lock every start of this user with this data folder takes.
    std::filesystem::path folder;
    TRY_ASSIGN(lock, open_guard_folder(name, folder));
    auto socket_path = folder / (name + ".socket");

    // 2. Whoever holds the lock is the primary. A later start hands over its message; when the primary
    //    is not listening yet, or ends meanwhile and frees the lock, the later start tries again.
    auto deadline = std::chrono::steady_clock::now() + hand_over_patience;
    while (true) {
        TRY_ASSIGN(locked, try_lock(lock));
        if (locked)
            break;
        auto handed = hand_over(lock, socket_path, message);
        if (!handed)
            return fail("another instance is running but did not take this start: " + handed.error());
        if (*handed)
            return InstanceGuard { Role::Secondary, nullptr };
        if (std::chrono::steady_clock::now() >= deadline)
            return fail("another instance is running but does not listen on " + socket_path.string());
        std::this_thread::sleep_for(50ms);
    }

    // 3. The primary listens for later starts on a thread of its own. In a data folder that cannot be
    //    written to (a read-only mount), it runs on without: it still holds the claim, and a later start
    //    then fails with its reason instead of running beside it.
    auto primary = std::make_unique<Primary>();
    auto socket = listen_on(lock, socket_path);
    primary->lock = std::move(lock);
    if (!socket)
        return InstanceGuard { Role::Primary, std::move(primary) };
    primary->socket = std::move(*socket);
    primary->socket_path = socket_path;
    primary->wake = FileDescriptor(::eventfd(0, EFD_CLOEXEC));
    if (!primary->wake.valid())
        return fail(last_system_error_text("eventfd"));
    primary->listener = std::move(listener);
    primary->thread = std::thread([state = primary.get()] { state->serve(); });
    return InstanceGuard { Role::Primary, std::move(primary) };
}

InstanceGuard::InstanceGuard(Role role, std::unique_ptr<Primary> primary)
    : m_role(role)
    , m_primary(std::move(primary))
{
}

InstanceGuard::InstanceGuard(InstanceGuard&&) noexcept = default;
InstanceGuard& InstanceGuard::operator=(InstanceGuard&&) noexcept = default;
InstanceGuard::~InstanceGuard() = default;

}
