#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelvor::testing_support {

// One request as the loopback server read it: the request line's target and the head's lines.
struct HttpRequest {
    std::string target;
    std::vector<std::string> header_lines;
};

// An HTTP server on 127.0.0.1 at a free port, for tests of programs that fetch web addresses: one thread
// accepts, one thread per connection reads a request head and hands it with the connection's socket to the
// test's handler, which writes the whole answer. The connection closes when the handler returns.
class LoopbackHttpServer {
public:
    using Handler = std::function<void(const HttpRequest& request, int socket)>;

    explicit LoopbackHttpServer(Handler handler);
    // Stops accepting, cuts the connections still open and waits for every thread.
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `target`.
    std::string url(std::string_view target) const;
    // Every request read so far, in arrival order.
    std::vector<HttpRequest> requests() const;

    // Writes all of `bytes`; false once the peer is gone.
    static bool send_all(int socket, std::string_view bytes);
    // Writes a complete answer with a Content-Length; false once the peer is gone.
    static bool send_response(
        int socket, std::string_view status, std::string_view body, std::string_view extra_headers = {});
    // Reads until the peer closes its side; for handlers that never answer.
    static void read_until_closed(int socket);

private:
    void accept_loop();
    void serve(int socket);

    Handler m_handler;
    int m_listener { -1 };
    std::uint16_t m_port { 0 };
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_lock;
    std::vector<HttpRequest> m_requests;
    std::vector<int> m_open_sockets;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

}
