#pragma once

#include "util/result.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

// The most bytes of a body that a download keeps; a longer body is cut there and still counts as an answer.
inline constexpr std::size_t download_cap = 2'097'152;
// The longest address, in bytes, that a download accepts.
inline constexpr std::size_t download_address_limit = 2000;
// How long a whole download may take, redirects included; curl itself ends the transfer there.
inline constexpr std::chrono::milliseconds download_time_limit { 8000 };

// True when `address` may be downloaded: it begins with "https://" or "http://" in any ASCII letter case,
// has at most 2000 bytes, is UTF-8, and holds no control character, space or other Unicode white space.
bool is_download_address(std::string_view address);

// The sixteen arguments that curl gets after its own name, the address last and exactly as given; the time
// limit goes in seconds ("8" for the program's, "0.25" for a quarter of a second).
std::vector<std::string> curl_arguments(
    std::string_view address, std::chrono::milliseconds time_limit = download_time_limit);

// The body at `address`, fetched by the system's curl: at most 2 MiB, within `time_limit` (8 seconds for the
// program), through at most 5 redirects, over http and https only. The error is the sentence for the user.
[[nodiscard]] Result<std::vector<std::byte>> download_url(
    std::string_view address, std::chrono::milliseconds time_limit = download_time_limit);

// The same, run with `program` in place of the system's curl.
[[nodiscard]] Result<std::vector<std::byte>> download_url_with(
    const std::string& program, std::string_view address, std::chrono::milliseconds time_limit = download_time_limit);

}
