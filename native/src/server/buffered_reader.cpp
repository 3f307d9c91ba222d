/*
 * Serves a request's lines and exact-length bodies from one buffer, refilled from the byte source
 * only once every buffered byte has been taken. Each refill waits until the sooner of one I/O
 * time-out after the last progress and the request deadline after construction. A wait that runs
 * out closes silently after a whole time-out of silence, and is a bad request otherwise.
 */
#include "server/buffered_reader.h"

#include <algorithm>

namespace kelvor {

BufferedReader::BufferedReader(ByteSource& source, ConnectionTimes times)
    : m_source(source)
    , m_times(times)
    , m_start(source.now())
    , m_last_progress(m_start)
{
}

tl::expected<std::string, RequestRefusal> BufferedReader::read_line(std::size_t limit)
{
    std::string line;
    while (line.size() < limit) {
        if (m_begin == m_end) {
            const auto count = fill();
            if (!count)
                return tl::make_unexpected(count.error());
            // The peer has ended its sending, so the line so far is given as it is, possibly
            // empty.
            if (*count == 0)
                break;
        }
        // Takes no more than still fits under `limit`, including the LF itself: with limit 10, 3
        // bytes already in the line and 20 buffered, it takes at most 7.
        const auto available = buffered().first(std::min(limit - line.size(), m_end - m_begin));
        const auto line_feed = std::find(available.begin(), available.end(), std::byte { '\n' });
        const bool found = line_feed != available.end();
        const auto taken = static_cast<std::size_t>(line_feed - available.begin()) + (found ? 1 : 0);
        line.append(reinterpret_cast<const char*>(available.data()), taken);
        m_begin += taken;
        if (found)
            break;
    }
    return line;
}

tl::expected<std::vector<std::byte>, RequestRefusal> BufferedReader::read_exact(std::size_t count)
{
    std::vector<std::byte> bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        if (m_begin == m_end) {
            const auto filled = fill();
            if (!filled)
                return tl::make_unexpected(filled.error());
            // Unlike read_line, a body that ends short is never given, so the peer is closed
            // silently.
            if (*filled == 0)
                return tl::make_unexpected(RequestRefusal::CloseSilently);
        }
        const auto available = buffered().first(std::min(count - bytes.size(), m_end - m_begin));
        bytes.insert(bytes.end(), available.begin(), available.end());
        m_begin += available.size();
    }
    return bytes;
}

bool BufferedReader::is_past_deadline() const
{
    return m_source.now() - m_start > m_times.request_deadline;
}

tl::expected<std::size_t, RequestRefusal> BufferedReader::fill()
{
    // 1. Wait no longer than the end of a whole time-out of silence, nor past the request deadline.
    const auto now = m_source.now();
    const auto until = std::min(m_last_progress + m_times.io_timeout, m_start + m_times.request_deadline);
    if (until < now)
        return tl::make_unexpected(refusal_for_time_out());
    // 2. Read into the whole buffer; it is empty whenever this is called.
    const auto count = m_source.read_some(m_buffer, until - now);
    if (!count)
        return tl::make_unexpected(RequestRefusal::CloseSilently);
    if (!*count)
        return tl::make_unexpected(refusal_for_time_out());
    m_begin = 0;
    // Clamped so that m_end never points past the buffer, whatever count the source reports.
    m_end = std::min(**count, m_buffer.size());
    if (m_end > 0)
        m_last_progress = m_source.now();
    return m_end;
}

RequestRefusal BufferedReader::refusal_for_time_out() const
{
    if (m_source.now() - m_last_progress >= m_times.io_timeout)
        return RequestRefusal::CloseSilently;
    return RequestRefusal::BadRequest;
}

std::span<const std::byte> BufferedReader::buffered() const
{
    return std::span<const std::byte>(m_buffer).subspan(m_begin, m_end - m_begin);
}

}
