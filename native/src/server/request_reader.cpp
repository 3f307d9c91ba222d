#include "server/request_reader.h"

#include "server/buffered_reader.h"
#include "util/ascii.h"
#include "util/decimal.h"
#include "util/utf8.h"

#include <string_view>

namespace kelvor {
namespace {

using Lines = std::vector<std::string>;

// Reads the head's lines up to the blank line, each without its line end.
tl::expected<Lines, RequestRefusal> read_head_lines(BufferedReader& reader, std::size_t head_bytes)
{
    Lines lines;
    std::size_t left = head_bytes;
    for (;;) {
        // 1. One line through the limit that the whole head shares.
        auto line = reader.read_line(left);
        if (!line)
            return tl::make_unexpected(line.error());
        left -= line->size();
        // 2. A line that is not text, or that a cut left as half a character, is no request of ours.
        if (!is_valid_utf8(*line))
            return tl::make_unexpected(RequestRefusal::CloseSilently);
        // 3. The head ended before its blank line: the peer stopped, or the head is over the limit.
        if (line->empty() || line->back() != '\n')
            return tl::make_unexpected(RequestRefusal::BadRequest);
        if (reader.is_past_deadline())
            return tl::make_unexpected(RequestRefusal::BadRequest);
        // 4. Every CR and LF at the end goes, so CR LF and bare LF heads read alike.
        const auto kept = line->find_last_not_of("\r\n");
        line->erase(kept == std::string::npos ? 0 : kept + 1);
        if (line->empty())
            return lines;
        lines.push_back(std::move(*line));
    }
}

// Takes one header line into the head: into its fields, and into the phone's headers by name. Lines
// without ":" change nothing.
tl::expected<void, RequestRefusal> apply_header(std::string_view line, bool& has_length, RequestHead& head)
{
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return {};
    // The name is not trimmed: "x-kv-time :" is another name, which matches nothing.
    const std::string name = ascii_lower_case(line.substr(0, colon));
    const std::string_view value = trim_white_space(line.substr(colon + 1));
    head.fields.push_back({ name, std::string { value } });
    if (name == "x-kv-time")
        head.time = std::string { value };
    else if (name == "x-kv-nonce")
        head.nonce = std::string { value };
    else if (name == "x-kv-sign")
        head.sign = std::string { value };
    else if (name == "transfer-encoding")
        // Only a known length frames a body here; any other framing could smuggle a second request.
        return tl::make_unexpected(RequestRefusal::BadRequest);
    else if (name == "content-length") {
        const auto length = parse_decimal_u64(value);
        // Two lengths, even equal ones, are refused rather than guessed between.
        if (!length || has_length)
            return tl::make_unexpected(RequestRefusal::BadRequest);
        has_length = true;
        head.content_length = *length;
    }
    return {};
}

}

tl::expected<Request, RequestRefusal> read_request(ByteSource& source, ConnectionTimes times, RequestLimits limits)
{
    // 1. The head, under its size limit and the request deadline.
    BufferedReader reader { source, times };
    const auto lines = read_head_lines(reader, limits.head_bytes);
    if (!lines)
        return tl::make_unexpected(lines.error());
    // 2. Its request line and headers.
    auto head = parse_head(*lines);
    if (!head)
        return tl::make_unexpected(head.error());
    // 3. The body limit is tested before any body byte is read.
    if (head->content_length > limits.body_bytes)
        return tl::make_unexpected(RequestRefusal::ContentTooLarge);
    // 4. Exactly the announced body, for every method; what follows it is never read.
    auto body = reader.read_exact(static_cast<std::size_t>(head->content_length));
    if (!body)
        return tl::make_unexpected(body.error());
    return Request { std::move(*head), std::move(*body) };
}

tl::expected<RequestHead, RequestRefusal> parse_head(std::span<const std::string> lines)
{
    // 1. The request line: method, one space, target, one space, and a version that is not examined.
    if (lines.empty())
        return tl::make_unexpected(RequestRefusal::BadRequest);
    const std::string_view request_line = lines.front();
    const auto first_space = request_line.find(' ');
    if (first_space == std::string_view::npos)
        return tl::make_unexpected(RequestRefusal::BadRequest);
    const auto second_space = request_line.find(' ', first_space + 1);
    if (second_space == std::string_view::npos)
        return tl::make_unexpected(RequestRefusal::BadRequest);
    RequestHead head;
    head.method = request_line.substr(0, first_space);
    head.target = request_line.substr(first_space + 1, second_space - first_space - 1);
    // 2. The headers, in order, so that a later one replaces an earlier one.
    bool has_length = false;
    for (const std::string& line : lines.subspan(1)) {
        const auto applied = apply_header(line, has_length, head);
        if (!applied)
            return tl::make_unexpected(applied.error());
    }
    return head;
}

}
