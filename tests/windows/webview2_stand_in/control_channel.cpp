/*
 * Keeps one loopback TCP connection to the test, made under g_lock the first time a handler is set
 * or a line is sent. Outgoing lines are written whole while the lock is held, so lines from
 * different threads never interleave. Incoming bytes go to a detached reader thread, which splits
 * them on newlines and hands each non-empty line to whatever handler is set at that moment.
 * g_tried limits the connection to one attempt: a failure is never retried, and every later send
 * is dropped.
 */
#include "control_channel.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace kelvor::stand_in {

namespace {

// Guards g_socket, g_tried and g_handler. send_line holds it for the whole send.
std::mutex g_lock;
SOCKET g_socket = INVALID_SOCKET;
bool g_tried = false;
std::function<void(std::string)> g_handler;

// Runs until recv reports a close or an error. A line split across reads waits in pending until
// its newline arrives; bytes after the last newline are lost when the connection ends.
void read_commands(SOCKET socket)
{
    std::string pending;
    char buffer[65536];
    for (;;) {
        const int count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0)
            return;
        pending.append(buffer, static_cast<std::size_t>(count));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // The handler is copied under the lock and called outside it. A handler that records,
            // and so calls send_line, therefore never waits on g_lock held by this thread.
            std::function<void(std::string)> handler;
            {
                std::lock_guard lock(g_lock);
                handler = g_handler;
            }
            if (handler && !line.empty())
                handler(std::move(line));
        }
    }
}

// Connects once; the lock is held.
SOCKET connection()
{
    if (g_tried)
        return g_socket;
    g_tried = true;
    char port[16] = "";
    // The port text must fit in 15 characters. A longer value makes GetEnvironmentVariableA return
    // at least the buffer's size and write nothing, and there is then no channel.
    const DWORD length = ::GetEnvironmentVariableA("KELVOR_STAND_IN_CONTROL", port, sizeof port);
    if (length == 0 || length >= sizeof port)
        return INVALID_SOCKET;
    WSADATA data {};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return INVALID_SOCKET;
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Text that is not a number gives port 0 from atoi.
    address.sin_port = ::htons(static_cast<u_short>(std::atoi(port)));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    if (socket == INVALID_SOCKET
        || ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        if (socket != INVALID_SOCKET)
            ::closesocket(socket);
        return INVALID_SOCKET;
    }
    g_socket = socket;
    // The program frees the loader after its first check and loads it again later: the reader's code must
    // stay, and the one connection with it.
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
        reinterpret_cast<LPCWSTR>(&read_commands), &self);
    // The socket is stored before the reader starts. The reader only receives on it, and sends go
    // through g_socket under the lock.
    std::thread(read_commands, socket).detach();
    return g_socket;
}

}

// Setting a handler opens the connection if nothing has tried yet, so commands can arrive right
// away.
void set_command_handler(std::function<void(std::string line)> handler)
{
    std::lock_guard lock(g_lock);
    g_handler = std::move(handler);
    connection();
}

void send_line(const std::string& line)
{
    std::lock_guard lock(g_lock);
    SOCKET socket = connection();
    if (socket == INVALID_SOCKET)
        return;
    const std::string text = line + "\n";
    // Each pass sends what a partial send left over. An error drops the rest of the line without a
    // record.
    for (std::size_t sent = 0; sent < text.size();) {
        const int count = ::send(socket, text.data() + sent, static_cast<int>(text.size() - sent), 0);
        if (count <= 0)
            return;
        sent += static_cast<std::size_t>(count);
    }
}

}
