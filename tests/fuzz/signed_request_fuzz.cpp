// Feeds arbitrary signing headers and bodies to the signed-request check.
//
// Input: one flag byte, then method, target, time, nonce and sign separated by line feeds, then the body
// (which may hold line feeds of its own). Flags:
//   bit 0: replace the sign field with the right signature, so the time and nonce paths are reached;
//   bit 1, 2, 3: leave out the time, nonce or sign header;
//   bit 4: replace the time field with the server's own time, so the nonce memory is reached too.
#include "server/signed_request.h"
#include "signed_input.h"
#include "util/decimal.h"
#include "util/hex.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace kelvor;
using fuzz::fixed_key;
using fuzz::take_field;

constexpr std::uint64_t server_time = 50000;
const std::string session = "5e55105e55105e55105e55105e55105e";

std::string right_signature(const RequestHead& head, std::string_view body)
{
    return fuzz::phone_signature(session, head, body);
}

bool is_hex_nonce(std::string_view nonce)
{
    if (nonce.size() != 32)
        return false;
    for (std::size_t index = 0; index < 16; ++index) {
        if (!decode_hex_pair(nonce, index))
            return false;
    }
    return true;
}

// What an accepted request must have had; a breach is a fault of the check.
void require_acceptable(const RequestHead& head, std::string_view body)
{
    if (!head.time || !head.nonce || !head.sign)
        std::abort();
    auto time = parse_decimal_u64(*head.time);
    if (!time)
        std::abort();
    auto distance = *time > server_time ? *time - server_time : server_time - *time;
    if (distance > 20000)
        std::abort();
    if (!is_hex_nonce(*head.nonce) || *head.sign != right_signature(head, body))
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    auto flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    // 1. Split the input into the request's parts.
    RequestHead head;
    head.method = take_field(rest);
    head.target = take_field(rest);
    head.time = std::string(take_field(rest));
    head.nonce = std::string(take_field(rest));
    head.sign = std::string(take_field(rest));
    auto body = rest;
    head.content_length = body.size();
    if (flags & 0x10)
        head.time = std::to_string(server_time);
    if (flags & 0x02)
        head.time.reset();
    if (flags & 0x04)
        head.nonce.reset();
    if (flags & 0x01)
        head.sign = right_signature(head, body);
    if (flags & 0x08)
        head.sign.reset();

    // 2. A fresh state each time, whose clock reads `server_time`, so every input runs alike.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point {});
    auto state = new_server_shared(
        fixed_key(), session, [](const std::string&) { return PressOutcome::ran(); }, [now] { return *now; });
    *now += std::chrono::milliseconds(server_time);

    // 3. Check, and hold what was accepted to the rules; the same request never passes twice.
    auto bytes = std::as_bytes(std::span(body));
    if (!check_signed_request(*state, head, bytes)) {
        if (state->phone_connected())
            std::abort();
        return 0;
    }
    require_acceptable(head, body);
    if (!state->phone_connected() || check_signed_request(*state, head, bytes))
        std::abort();
    return 0;
}
