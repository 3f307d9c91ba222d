#include "platform/single_instance.h"

#include "platform/instance_message_bytes.h"
#include "platform/socket.h"
#include "platform/system_error.h"
#include "platform/windows/handle.h"
#include "platform/windows/instance_names.h"
#include "platform/windows/pipe_server_account.h"
#include "platform/windows/user_account.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <span>
#include <thread>

namespace kelvor::platform {

using namespace std::chrono_literals;

namespace {

// A start's message is its working folder and arguments; anything longer is no start of ours.
constexpr std::uint32_t max_message_bytes = 1 << 20;
// How long a later start waits for the primary: it may be between taking the claim and listening.
constexpr auto hand_over_patience = 5s;
// How long the primary gives one connection, so that a client that never finishes cannot keep every later
// start waiting.
constexpr DWORD connection_patience_ms = 2000;
constexpr std::string_view acknowledgement = "ok";

// Runs one overlapped operation on `pipe` to its end: the byte count, or a failure when it fails, when
// `stop` is set or when `timeout_ms` has passed (the operation is then cancelled).
Result<DWORD> finish_io(HANDLE pipe, OVERLAPPED& overlapped, BOOL done, HANDLE stop, DWORD timeout_ms)
{
    if (!done && ::GetLastError() != ERROR_IO_PENDING)
        return fail(last_system_error_text());
    const HANDLE events[] = { overlapped.hEvent, stop };
    const DWORD woken = ::WaitForMultipleObjects(2, events, FALSE, timeout_ms);
    if (woken != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe, &overlapped);
        DWORD ignored = 0;
        (void)::GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
        return fail(woken == WAIT_OBJECT_0 + 1 ? "stopping" : "the connection timed out");
    }
    DWORD count = 0;
    if (!::GetOverlappedResult(pipe, &overlapped, &count, FALSE))
        return fail(last_system_error_text());
    return count;
}

class PipeIo {
public:
    PipeIo(HANDLE pipe, HANDLE stop)
        : m_pipe(pipe)
        , m_stop(stop)
        , m_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }

    // Waits for a client; false when the primary stops first.
    Result<void> connect()
    {
        OVERLAPPED overlapped = fresh();
        if (!::ConnectNamedPipe(m_pipe, &overlapped) && ::GetLastError() == ERROR_PIPE_CONNECTED)
            return {};
        TRY(finish_io(m_pipe, overlapped, FALSE, m_stop, INFINITE));
        return {};
    }

    Result<void> read_exactly(std::span<char> into)
    {
        while (!into.empty()) {
            OVERLAPPED overlapped = fresh();
            const BOOL done = ::ReadFile(m_pipe, into.data(), static_cast<DWORD>(into.size()), nullptr, &overlapped);
            TRY_ASSIGN(count, finish_io(m_pipe, overlapped, done, m_stop, connection_patience_ms));
            if (count == 0)
                return fail("the message is not complete");
            into = into.subspan(count);
        }
        return {};
    }

    Result<void> write_all(std::string_view bytes)
    {
        while (!bytes.empty()) {
            OVERLAPPED overlapped = fresh();
            const BOOL done = ::WriteFile(m_pipe, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped);
            TRY_ASSIGN(count, finish_io(m_pipe, overlapped, done, m_stop, connection_patience_ms));
            bytes.remove_prefix(count);
        }
        return {};
    }

private:
    OVERLAPPED fresh()
    {
        OVERLAPPED overlapped {};
        ::ResetEvent(m_event.get());
        overlapped.hEvent = m_event.get();
        return overlapped;
    }

    HANDLE m_pipe;
    HANDLE m_stop;
    Handle m_event;
};

// The message: its length in four bytes, lowest first, then its bytes.
Result<InstanceMessage> take_message(PipeIo& io)
{
    char length_bytes[4];
    TRY(io.read_exactly(length_bytes));
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char>(length_bytes[i]);
    if (length > max_message_bytes)
        return fail("the message is too long");
    std::string bytes(length, '\0');
    TRY(io.read_exactly(bytes));
    TRY_ASSIGN(message, decode_instance_message(bytes));
    TRY(io.write_all(acknowledgement));
    return message;
}

// One instance of the pipe, for one client, usable by this user's account alone. Remote clients are refused:
// a start comes from this computer. The first instance must be the first of its name: when the name is
// taken, another program made it, and later starts must not talk to that program.
Result<Handle> create_pipe(const std::wstring& name, bool first, AccountOnlySecurity& security)
{
    const DWORD mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    Handle pipe(::CreateNamedPipeW(name.c_str(), mode,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES, 4096,
        4096, 0, security.attributes()));
    if (pipe.valid())
        return pipe;
    // The system refuses a first instance of a name that exists with "access denied", or with "pipe busy"
    // when the existing pipe allows no more instances.
    const DWORD error = ::GetLastError();
    if (first && (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY))
        return fail("another program holds the name of this program's pipe " + to_utf8(name)
            + ", so later starts could not reach this one: " + system_error_text(static_cast<int>(error)));
    return fail("creating the pipe: " + system_error_text(static_cast<int>(error)));
}

Result<void> write_to(HANDLE pipe, std::string_view bytes)
{
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
            return fail(last_system_error_text());
        bytes.remove_prefix(written);
    }
    return {};
}

// One attempt to hand the message to the primary: true when it took it, false when nobody listens on the
// pipe (yet, or any more, or every instance is busy), so that trying again makes sense. The server may learn
// who connects but may not act as this user (identification only), and it gets the message only once it is
// known to run as this user.
Result<bool> hand_over(const std::wstring& pipe_name, const InstanceMessage& message, const UserAccount& account)
{
    Handle pipe(::CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (!pipe.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PIPE_BUSY)
            return false;
        return fail("connecting to the running instance: " + system_error_text(static_cast<int>(error)));
    }
    TRY(check_pipe_server_account(pipe.get(), account));
    const std::string bytes = encode_instance_message(message);
    const auto length = static_cast<std::uint32_t>(bytes.size());
    const char length_bytes[4] = { static_cast<char>(length), static_cast<char>(length >> 8),
        static_cast<char>(length >> 16), static_cast<char>(length >> 24) };
    TRY(write_to(pipe.get(), std::string_view(length_bytes, 4)));
    TRY(write_to(pipe.get(), bytes));
    char answer[acknowledgement.size()];
    DWORD count = 0;
    if (!::ReadFile(pipe.get(), answer, sizeof answer, &count, nullptr)
        || std::string_view(answer, count) != acknowledgement)
        return fail("the running instance did not take the message");
    return true;
}

}

// The claim is the mutex, held by the guard's own thread: a Windows mutex belongs to the thread that took
// it, and the system frees it when that thread or the process ends, so a crashed primary never blocks the
// next start.
struct InstanceGuard::Primary {
    Handle mutex;
    Handle stop { ::CreateEventW(nullptr, TRUE, FALSE, nullptr) };
    std::wstring pipe_name;
    std::optional<AccountOnlySecurity> security;
    Listener listener;
    std::thread thread;

    // On the guard's thread: takes the claim and the first pipe, says how that went, then serves.
    void run(std::promise<Result<bool>> claimed)
    {
        // 1. The claim, without waiting. An abandoned mutex is ours as well: its holder ended without giving it up.
        const DWORD taken = ::WaitForSingleObject(mutex.get(), 0);
        if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) {
            claimed.set_value(taken == WAIT_TIMEOUT ? Result<bool>(false) : fail(last_system_error_text()));
            return;
        }
        // 2. The first pipe, which must be the first of its name.
        auto pipe = create_pipe(pipe_name, true, *security);
        claimed.set_value(pipe ? Result<bool>(true) : fail(pipe.error()));
        if (pipe)
            serve(std::move(*pipe));
        ::ReleaseMutex(mutex.get());
    }

    void serve(Handle pipe)
    {
        while (true) {
            PipeIo io(pipe.get(), stop.get());
            if (!io.connect()) {
                if (::WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0)
                    return;
            } else {
                auto message = take_message(io);
                if (message && listener)
                    listener(std::move(*message));
            }
            // 3. Each client gets a fresh instance; a later start that finds none between them tries again.
            pipe = Handle {};
            auto next = create_pipe(pipe_name, false, *security);
            // Without room for a new instance, asking again at once would only spin.
            while (!next) {
                if (::WaitForSingleObject(stop.get(), static_cast<DWORD>(accept_shortage_pause.count()))
                    == WAIT_OBJECT_0)
                    return;
                next = create_pipe(pipe_name, false, *security);
            }
            pipe = std::move(*next);
        }
    }

    ~Primary()
    {
        ::SetEvent(stop.get());
        if (thread.joinable())
            thread.join();
    }
};

Result<InstanceGuard> InstanceGuard::claim(const std::string& name, const InstanceMessage& message, Listener listener)
{
    // 1. The names and the mutex, which every start of this user opens, whether it runs as administrator or
    //    not: both are this user's account alone.
    TRY_ASSIGN(account, UserAccount::of_process(::GetCurrentProcess()));
    TRY_ASSIGN(names, instance_names(name, account));
    TRY_ASSIGN(security, AccountOnlySecurity::create(account));
    Handle mutex(::CreateMutexW(security.attributes(), FALSE, names.mutex.c_str()));
    if (!mutex.valid())
        return fail("creating " + to_utf8(names.mutex) + ": " + last_system_error_text());

    // 2. Whoever holds the mutex is the primary. A later start hands over its message; when the primary is
    //    not listening yet, or ends meanwhile and frees the mutex, the later start tries again.
    const auto deadline = std::chrono::steady_clock::now() + hand_over_patience;
    while (true) {
        auto primary = std::make_unique<Primary>();
        HANDLE copy = nullptr;
        if (!::DuplicateHandle(
                ::GetCurrentProcess(), mutex.get(), ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return fail("DuplicateHandle: " + last_system_error_text());
        primary->mutex = Handle(copy);
        primary->pipe_name = names.pipe;
        TRY_ASSIGN(pipe_security, AccountOnlySecurity::create(account));
        primary->security = std::move(pipe_security);
        primary->listener = listener;
        std::promise<Result<bool>> claimed;
        auto answer = claimed.get_future();
        primary->thread = std::thread(
            [state = primary.get(), claimed = std::move(claimed)]() mutable { state->run(std::move(claimed)); });
        TRY_ASSIGN(is_primary, answer.get());
        if (is_primary)
            return InstanceGuard { Role::Primary, std::move(primary) };
        primary.reset();

        auto handed = hand_over(names.pipe, message, account);
        if (!handed)
            return fail("another instance is running but did not take this start: " + handed.error());
        if (*handed)
            return InstanceGuard { Role::Secondary, nullptr };
        if (std::chrono::steady_clock::now() >= deadline)
            return fail("another instance is running but does not listen on " + to_utf8(names.pipe));
        std::this_thread::sleep_for(50ms);
    }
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
