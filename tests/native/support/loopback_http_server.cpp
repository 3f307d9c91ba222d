#include "loopback_http_server.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvor::testing_support {
namespace {

// Reads up to the blank line that ends a request head; nothing when the peer closes first.
std::optional<std::string> read_head(int socket)
{
    std::string head;
    char byte;
    while (!head.ends_with("\r\n\r\n")) {
        // Reading one byte at a time stops exactly at the blank line, so any body stays in the
        // socket for the handler. A closed peer or a head past 65536 bytes gives nothing.
        if (::recv(socket, &byte, 1, 0) != 1 || head.size() > 65536)
            return std::nullopt;
        head += byte;
    }
    return head;
}

HttpRequest parse_head(const std::string& head)
{
    HttpRequest request;
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    const auto first_space = line.find(' ');
    const auto second_space = line.find(' ', first_space + 1);
    request.target = line.substr(first_space + 1, second_space - first_space - 1);
    // Each line still ends in "\r" because getline splits at "\n". The line that is only "\r"
    // therefore ends the head, and every other line loses its last character.
    while (std::getline(lines, line) && line != "\r")
        request.header_lines.push_back(line.substr(0, line.size() - 1));
    return request;
}

}

LoopbackHttpServer::LoopbackHttpServer(Handler handler)
    : m_handler(std::move(handler))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 16) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return; // port() stays 0 and every fetch fails, which the tests report.
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { accept_loop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Shutting the listener down makes a blocked accept4 fail, so the accept loop returns and can
    // be joined. m_stopping ends the loop when accept4 has just returned a socket.
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    if (m_acceptor.joinable())
        m_acceptor.join();
    ::close(m_listener);
    // The threads are moved out under the lock and joined outside it. Each serving thread takes
    // that lock before it closes its socket, so joining while holding it would never finish.
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_lock);
        for (int socket : m_open_sockets)
            ::shutdown(socket, SHUT_RDWR);
        connections.swap(m_connections);
    }
    for (auto& connection : connections)
        connection.join();
}

std::string LoopbackHttpServer::url(std::string_view target) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(target);
}

std::vector<HttpRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

bool LoopbackHttpServer::send_all(int socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        const auto sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool LoopbackHttpServer::send_response(
    int socket, std::string_view status, std::string_view body, std::string_view extra_headers)
{
    std::string head = "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n" + std::string(extra_headers) + "\r\n";
    return send_all(socket, head) && send_all(socket, body);
}

void LoopbackHttpServer::read_until_closed(int socket)
{
    char buffer[4096];
    while (::recv(socket, buffer, sizeof buffer, 0) > 0) { }
}

void LoopbackHttpServer::accept_loop()
{
    while (!m_stopping) {
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        // The acceptor is joined before the destructor swaps the threads out. By then, every
        // connection accepted here is in both the socket list and the thread list.
        std::lock_guard lock(m_lock);
        m_open_sockets.push_back(socket);
        m_connections.emplace_back([this, socket] { serve(socket); });
    }
}

void LoopbackHttpServer::serve(int socket)
{
    if (auto head = read_head(socket)) {
        auto request = parse_head(*head);
        {
            std::lock_guard lock(m_lock);
            m_requests.push_back(request);
        }
        m_handler(request, socket);
    }
    std::lock_guard lock(m_lock);
    std::erase(m_open_sockets, socket);
    ::close(socket);
}

}
