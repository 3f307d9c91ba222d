#include "config/asset_serving.h"

#include "config/content_security_policy.h"

#include <array>
#include <utility>

namespace kelvor {

namespace {

constexpr std::string_view index_page = "index.html";

struct ContentType {
    std::string_view extension;
    std::string_view type;
};

constexpr std::array content_types {
    ContentType { ".html", "text/html; charset=utf-8" },
    ContentType { ".css", "text/css; charset=utf-8" },
    ContentType { ".js", "text/javascript; charset=utf-8" },
    ContentType { ".json", "application/json" },
    ContentType { ".png", "image/png" },
    ContentType { ".svg", "image/svg+xml" },
    ContentType { ".ico", "image/x-icon" },
    ContentType { ".txt", "text/plain; charset=utf-8" },
};

bool is_html(std::string_view path)
{
    return path.ends_with(".html");
}

// "/" and then `path`, built by appending: g++ 12 at -O3 takes `"/" + std::string(...)` for a copy whose
// ends may overlap (-Wrestrict), which it is not.
std::string from_root(std::string_view path)
{
    std::string rooted;
    rooted.reserve(path.size() + 1);
    rooted += '/';
    rooted += path;
    return rooted;
}

}

std::vector<std::string> asset_candidates(std::string_view request_path)
{
    // 1. The page names paths from its origin's root; the table's paths add that "/" back below.
    if (request_path.starts_with('/'))
        request_path.remove_prefix(1);
    // 2. A folder's address means the folder's index page, and the root means the start page.
    if (request_path.ends_with('/'))
        request_path.remove_suffix(1);
    if (request_path.empty())
        request_path = index_page;
    // 3. The exact file first, then the forms a site's page addresses usually take, then the start page.
    std::string path = from_root(request_path);
    return { path, path + ".html", path + from_root(index_page), from_root(index_page) };
}

std::optional<AssetResponse> serve_asset(
    const AssetTable& table, std::string_view policy, std::string_view request_path)
{
    for (auto& candidate : asset_candidates(request_path)) {
        auto body = table.get(candidate);
        if (!body)
            continue;
        AssetResponse response { std::move(candidate), std::move(*body), {}, std::nullopt };
        response.content_type = content_type_of(response.path);
        if (is_html(response.path))
            response.content_security_policy
                = policy_with_hash_sources(policy, table.hash_sources_of_page(response.path));
        return response;
    }
    return std::nullopt;
}

std::string_view content_type_of(std::string_view path)
{
    for (const auto& known : content_types) {
        if (path.ends_with(known.extension))
            return known.type;
    }
    return "application/octet-stream";
}

}
