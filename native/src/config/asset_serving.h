#pragma once

#include "config/asset_table.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor {

// What the shell answers to one request of the page.
struct AssetResponse {
    std::string path; // the entry served, such as "/index.html"
    std::vector<std::byte> body; // the file's plain bytes
    std::string_view content_type; // named by the served path's extension
    std::optional<std::string> content_security_policy; // HTML files only
};

// The entries tried for a request path, in order: the path itself, then with ".html", then with
// "/index.html", then "/index.html". One leading and one trailing "/" are removed first, and an
// empty path means "index.html".
std::vector<std::string> asset_candidates(std::string_view request_path);

// The answer to a request of the page for `request_path` (the path part of its address): the first
// candidate that the table holds and that decodes. HTML answers carry `policy` with the page's hash
// sources appended. Nothing when not even "/index.html" can be served.
std::optional<AssetResponse> serve_asset(
    const AssetTable& table, std::string_view policy, std::string_view request_path);

// The content type for a file path, by its extension; text types name UTF-8, the editor's encoding.
std::string_view content_type_of(std::string_view path);

}
