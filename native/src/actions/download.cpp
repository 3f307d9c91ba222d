#include "actions/download.h"

#include "actions/web_address.h"
#include "platform/process.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

namespace kelvor {
namespace {

constexpr std::string_view user_agent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Kelvor/0.1";
// Bytes asked of the pipe per read; the body grows by at most this much at a time.
constexpr std::size_t read_chunk = 65'536;

// Whole seconds alone, a fraction only when there is one: "8", "0.25".
std::string seconds_text(std::chrono::milliseconds time)
{
    auto text = std::to_string(time.count() / 1000);
    auto fraction = std::to_string(1000 + time.count() % 1000).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return fraction.empty() ? text : text + "." + fraction;
}

// What curl wrote, up to the cap, and whether reading it failed.
struct CurlOutput {
    std::vector<std::byte> body;
    std::optional<std::string> read_error;

    bool capped() const { return body.size() == download_cap; }
};

// Reads straight into the body until the output ends or the cap is reached; never a byte past the cap.
CurlOutput read_up_to_cap(platform::OutputProcess& curl)
{
    CurlOutput output;
    while (output.body.size() < download_cap) {
        const std::size_t start = output.body.size();
        output.body.resize(start + std::min(read_chunk, download_cap - start));
        auto count = curl.read_output(std::span(output.body).subspan(start));
        output.body.resize(start + count.value_or(0));
        if (!count) {
            output.read_error = std::move(count).error();
            break;
        }
        if (*count == 0)
            break;
    }
    return output;
}

}

bool is_download_address(std::string_view address)
{
    // The address travels to curl and on to the website, so nothing in it may split or disguise it.
    return address.size() <= download_address_limit && has_web_scheme(address) && has_only_address_characters(address);
}

std::vector<std::string> curl_arguments(std::string_view address, std::chrono::milliseconds time_limit)
{
    return {
        "--silent",
        "--fail",
        "--location",
        "--globoff",
        "--max-time",
        seconds_text(time_limit),
        "--max-redirs",
        "5",
        "--proto",
        "=http,https",
        "--proto-redir",
        "=http,https",
        "--user-agent",
        std::string(user_agent),
        "--url",
        std::string(address),
    };
}

Result<std::vector<std::byte>> download_url(std::string_view address, std::chrono::milliseconds time_limit)
{
    return download_url_with(platform::curl_program(), address, time_limit);
}

Result<std::vector<std::byte>> download_url_with(
    const std::string& program, std::string_view address, std::chrono::milliseconds time_limit)
{
    // 1. The address is checked before anything starts, so a refused one never reaches a process.
    if (!is_download_address(address))
        return fail("Not a web address");
    // 2. Start curl with the address as one argument of its own; no shell ever sees it.
    const auto arguments = curl_arguments(address, time_limit);
    auto started = platform::OutputProcess::start(program, arguments);
    if (!started)
        return fail("Cannot start curl: " + started.error());
    auto& curl = **started;
    // 3. Read up to the cap. A capped body is an answer, so curl is ended rather than read to its end.
    auto output = read_up_to_cap(curl);
    curl.close_output();
    if (output.capped())
        curl.terminate();
    // 4. Always wait, so that curl never outlives the call, then judge what came.
    TRY_ASSIGN(exit, curl.wait());
    if (output.read_error)
        return fail(std::move(*output.read_error));
    if (!output.capped() && !exit.succeeded())
        return fail("The website did not answer");
    return std::move(output.body);
}

}
