#pragma once

#include "platform/socket.h"
#include "util/result.h"

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kelvor {

constexpr std::string_view status_ok = "200 OK";
constexpr std::string_view status_bad_request = "400 Bad Request";
constexpr std::string_view status_unauthorized = "401 Unauthorized";
constexpr std::string_view status_not_found = "404 Not Found";
constexpr std::string_view status_conflict = "409 Conflict";
constexpr std::string_view status_content_too_large = "413 Content Too Large";

constexpr std::string_view content_type_text = "text/plain; charset=utf-8";
constexpr std::string_view content_type_json = "application/json";

// The body of an answer as the pieces that follow one another on the wire.
struct ResponseBody {
    std::array<std::span<const std::byte>, 3> pieces;

    // The body's length in bytes.
    std::size_t size() const { return pieces[0].size() + pieces[1].size() + pieces[2].size(); }
};

// One answer: the status text, the content type and the body. The body is the text made for this answer,
// then bytes that the answer does not copy (a file built into the program, or a view shared with the server
// state and kept alive by `owner`), then a constant closing text.
struct Response {
    std::string_view status;
    std::string_view content_type;
    std::string text;
    std::span<const std::byte> bytes {};
    std::shared_ptr<const void> owner {};
    std::string_view closing {};

    ResponseBody body() const
    {
        return { { std::as_bytes(std::span(text)), bytes, std::as_bytes(std::span(closing)) } };
    }
};

// An answer whose body is its own status text, as every answer that is not a success has.
Response plain_response(std::string_view status);

// The answer's head: the status line and the same eight lines for every answer, then the empty line.
std::string response_head(std::string_view status, std::string_view content_type, std::size_t body_length);

// Writes the head and then the whole body; gives the error of a write that failed.
[[nodiscard]] Result<void> write_response(
    const platform::Socket& writer, std::string_view status, std::string_view content_type, const ResponseBody& body);

}
