#pragma once

#include "platform/socket.h"
#include "util/result.h"

#include <cstddef>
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

// One answer: the status text, the content type and the body, which is either text made for this answer
// or the bytes of a file built into the program.
struct Response {
    std::string_view status;
    std::string_view content_type;
    std::string text;
    std::span<const std::byte> file;

    // The body's bytes.
    std::span<const std::byte> body() const { return file.empty() ? std::as_bytes(std::span(text)) : file; }
};

// An answer whose body is its own status text, as every answer that is not a success has.
Response plain_response(std::string_view status);

// The answer's head: the status line and the same eight lines for every answer, then the empty line.
std::string response_head(std::string_view status, std::string_view content_type, std::size_t body_length);

// Writes the head and then the whole body; gives the error of a write that failed.
[[nodiscard]] Result<void> write_response(const platform::Socket& writer, std::string_view status,
    std::string_view content_type, std::span<const std::byte> body);

}
