// Feeds arbitrary bytes to the request reader, in pieces and with pauses that the input itself chooses,
// and routes whatever it reads. Input: one byte for the piece size, one for the pause between pieces in
// tenths of a second, then the bytes the peer sends before it ends its sending.
#include "server/http_response.h"
#include "server/request_reader.h"
#include "server/routes.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using namespace kelvor;

class FuzzSource final : public ByteSource {
public:
    FuzzSource(std::string_view bytes, std::size_t piece, std::chrono::milliseconds pause)
        : m_bytes(bytes)
        , m_piece(piece)
        , m_pause(pause)
    {
    }

    Result<std::optional<std::size_t>> read_some(std::span<std::byte> into, std::chrono::nanoseconds timeout) override
    {
        if (m_bytes.empty())
            return std::optional<std::size_t> { 0 };
        if (m_pause > timeout) {
            m_now += timeout;
            return std::optional<std::size_t> {};
        }
        m_now += m_pause;
        const std::size_t count = std::min({ into.size(), m_piece, m_bytes.size() });
        std::memcpy(into.data(), m_bytes.data(), count);
        m_bytes.remove_prefix(count);
        return std::optional<std::size_t> { count };
    }
    std::chrono::steady_clock::time_point now() const override { return m_now; }

private:
    std::string_view m_bytes;
    std::size_t m_piece;
    std::chrono::milliseconds m_pause;
    std::chrono::steady_clock::time_point m_now {};
};

std::atomic<int> presses { 0 };

ServerShared& fuzz_state()
{
    static const auto state = new_server_shared(
        std::vector<std::byte>(32, std::byte { 0x42 }), "0123456789abcdef0123456789abcdef", [](const std::string&) {
            presses += 1;
            return PressOutcome::ran();
        });
    return *state;
}

void check(bool holds)
{
    if (!holds)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t piece = data[0] == 0 ? 1 : data[0] * 37u;
    const std::chrono::milliseconds pause { data[1] * 100 };
    const std::string_view sent { reinterpret_cast<const char*>(data + 2), size - 2 };
    FuzzSource source { sent, piece, pause };

    const auto request = read_request(source, {});
    if (!request)
        return 0;
    check(request->body.size() == request->head.content_length);
    check(request->body.size() <= body_limit);
    check(request->head.method.find(' ') == std::string::npos);
    check(request->head.target.find(' ') == std::string::npos);

    // No input can forge a signature under the key, so no press may ever run.
    const Response response = route_request(fuzz_state(), request->head, request->body, [] {});
    check(presses.load() == 0);
    const std::string head = response_head(response.status, response.content_type, response.body().size());
    check(head.starts_with("HTTP/1.1 ") && head.ends_with("\r\n\r\n"));
    return 0;
}
