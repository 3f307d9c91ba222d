#include "server/http_response.h"

namespace kelvor {

Response plain_response(std::string_view status)
{
    return { status, content_type_text, std::string { status } };
}

std::string response_head(std::string_view status, std::string_view content_type, std::size_t body_length)
{
    // The page files are never cached, never sniffed as another type, never framed by another site, and
    // the connection serves one request only.
    constexpr std::string_view fixed_lines = "Cache-Control: no-store\r\n"
                                             "X-Content-Type-Options: nosniff\r\n"
                                             "Referrer-Policy: no-referrer\r\n"
                                             "Content-Security-Policy: default-src 'self'; img-src 'self' data:; "
                                             "frame-ancestors 'none'\r\n"
                                             "Connection: close\r\n"
                                             "\r\n";
    std::string head;
    head.reserve(96 + status.size() + content_type.size() + fixed_lines.size());
    head.append("HTTP/1.1 ").append(status).append("\r\n");
    head.append("Content-Type: ").append(content_type).append("\r\n");
    head.append("Content-Length: ").append(std::to_string(body_length)).append("\r\n");
    head.append(fixed_lines);
    return head;
}

Result<void> write_response(
    const platform::Socket& writer, std::string_view status, std::string_view content_type, const ResponseBody& body)
{
    const std::string head = response_head(status, content_type, body.size());
    // Head and body leave in one gathered write, so a short answer is one segment on the wire.
    const std::span<const std::byte> pieces[]
        = { std::as_bytes(std::span(head)), body.pieces[0], body.pieces[1], body.pieces[2] };
    return platform::send_all(writer, pieces);
}

}
